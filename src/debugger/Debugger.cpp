#include "debugger/Debugger.h"

#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"

Debugger::Debugger(Computer& computer)
    : computer(computer),
      stops(computer.breakpoints),
      context(computer.gfx, 0, 0, computer.cpu),
      code(std::make_unique<CodePanel>(computer.gfx, 0, 88, *this, computer)),
      dump(computer.gfx, 0, 256, this, computer.memory)
{
    computer.onBreak = [](void* debugger) { static_cast<Debugger*>(debugger)->enter(); };
    computer.breakTarget = this;
}

Debugger::~Debugger()
{
    if (computer.breakTarget == this) {
        computer.onBreak = nullptr;
        computer.breakTarget = nullptr;
    }
}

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
