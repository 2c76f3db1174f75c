#include "debugger/Debugger.h"

#include <algorithm>
#include <cstdio>

#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"

Debugger::Debugger(Computer& computer)
    : computer(computer),
      context(computer.gfx, 0, 0, computer.cpu),
      code(std::make_unique<Disasm>(computer.gfx, 0, 88, *this, computer)),
      dump(computer.gfx, 0, 256, this, computer.memory)
{
}

Debugger::~Debugger() = default;

TextMatrix& Debugger::panel(int index)
{
    if (index == 0)
        return context;
    if (index == 1)
        return *code;
    return dump;
}

void Debugger::drawPanels()
{
    for (int i = 0; i < 3; ++i)
        panel(i).draw(i == activePanel);
}

void Debugger::enter()
{
    computer.setDebuggerActive(1);
    computer.ula.setFullSize(false);
    computer.bus.showState(computer.gfx, false);
    computer.gfx.fillBox(0, 0, 320, 480, Backdrop);
    computer.gfx.fillBox(320, 240, 320, 240, Backdrop);
    code->followPc();
    drawPanels();
    computer.bus.showState(computer.gfx, false);
    computer.gfx.present();
}

void Debugger::leave()
{
    computer.ula.setFullSize(true);
    computer.setDebuggerActive(0);
}

void Debugger::redrawAll()
{
    drawPanels();
    computer.bus.showState(computer.gfx, false);
    computer.gfx.present();
}

void Debugger::handleKey(int key)
{
    const bool editingRegister = activePanel == 0 && context.editor;
    const uint16_t pc = computer.cpu.pc;
    if (panel(activePanel).handleKey(key)) {
        // A register edit can move PC or change what the other panels show.
        if (editingRegister && !context.editor) {
            if (computer.cpu.pc != pc)
                code->followPc();
            redrawAll();
            return;
        }
    } else if (key == KEY_ESCAPE) {
        leave();
    } else if (key == KEY_TAB) {
        activePanel = (activePanel + 1) % 3;
        drawPanels();
        computer.bus.showState(computer.gfx, false);
    }
    computer.gfx.present();
}

void Debugger::singleStep()
{
    computer.runFrame(1, true);
    code->followPc();
    redrawAll();
}

void Debugger::setStop(uint32_t address)
{
    const uint32_t old = stopAddress_;
    stopAddress_ = address;
    remark(old);
    remark(address);
}

bool Debugger::isBreakpoint(uint16_t address) const
{
    return std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end();
}

void Debugger::toggleBreakpoint(uint16_t address)
{
    const auto at = std::find(breakpoints_.begin(), breakpoints_.end(), address);
    if (at != breakpoints_.end())
        breakpoints_.erase(at);
    else
        breakpoints_.push_back(address);
    remark(address);
}

bool Debugger::hit(uint16_t pc)
{
    if (isBreakpoint(pc))
        return true;
    if (pc == stopAddress_) {
        setStop(NoStop);
        return true;
    }
    return false;
}

void Debugger::remark(uint32_t address)
{
    if (address < 0x10000)
        marks_[address] = isBreakpoint(uint16_t(address)) || address == stopAddress_;
    const bool wasArmed = armed_;
    armed_ = !breakpoints_.empty() || stopAddress_ < 0x10000;
    if (armed_ && !wasArmed)
        computer.checkFromNow();
}
