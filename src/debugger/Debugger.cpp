#include "debugger/Debugger.h"

#include <cctype>
#include <cstdio>

#include "config/Settings.h"
#include "devices/HostKeys.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"
#include "z80/Disassembler.h"

namespace {

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// 'text' and why, built by appending: the operator+ chain draws a false warning from GCC 12.
std::string refused(const std::string& text, const char* why)
{
    std::string out = "'";
    out += text;
    out += "' ";
    out += why;
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The instruction at pc runs on past its own end: a call, a restart or a
// repeating block instruction.
bool runsOn(const Memory& m, uint16_t pc)
{
    uint8_t op = m.readByte(pc);
    for (int run = 0; (op == 0xDD || op == 0xFD) && run < 8; ++run)
        op = m.readByte(++pc);
    if (op == 0xED)
        return (m.readByte(uint16_t(pc + 1)) & 0xF4) == 0xB0;
    return op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
}

}  // namespace

Debugger::Debugger(Computer& computer)
    : computer(computer),
      stops(computer.breakpoints),
      context(computer.gfx, 0, 0, computer.cpu),
      code(std::make_unique<CodePanel>(computer.gfx, 0, 88, *this, computer)),
      dump(computer.gfx, 0, 256, this, computer.memory),
      info(computer.gfx, 120, 400, *this)
{
    computer.onBreak = [](void* debugger) { static_cast<Debugger*>(debugger)->enter(); };
    computer.breakTarget = this;
    if (!computer.config.symbolsFile.empty() && computer.symbols.empty()) {
        std::string error;
        Symbols::Loaded loaded;
        if (computer.symbols.load(computer.config.symbolsFile, error, &loaded))
            printf("Symbols %s: %zu labels\n", computer.config.symbolsFile.c_str(), loaded.labels);
        else
            printf("Symbols %s: %s\n", computer.config.symbolsFile.c_str(), error.c_str());
    }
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
    if (index == InfoPanelIndex)
        return info;
    return dump;
}

void Debugger::drawPanels()
{
    for (int i = 0; i < Panels; ++i)
        panel(i).draw(i == activePanel);
}

void Debugger::enter()
{
    // Whatever brought the machine here, a step that was under way is over.
    stops.clearGoal();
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
    info.message.clear();
    if (info.prompting()) {
        if (!info.promptKey(key))
            redrawAll();
        computer.gfx.present();
        return;
    }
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
        activePanel = activePanel == InfoPanelIndex ? 0 : (activePanel + 1) % TabPanels;
        drawPanels();
        computer.bus.showState(computer.gfx, false);
    } else if (commonKey(key)) {
        return;
    }
    computer.gfx.present();
}

bool Debugger::commonKey(int key)
{
    switch (key) {
    case KEY_F8:
        stepOver();
        return true;
    case KEY_F7:
        stepOut();
        return true;
    case KEY_F11:
        singleStep();
        return true;
    case 't':
        computer.zeroTStates();
        break;
    case 'h':
        code->showHistory(!code->showingHistory());
        break;
    case 'k':
    case 'l':
        info.view = key == 'k' ? InfoPanel::View::Stack : InfoPanel::View::Breakpoints;
        activePanel = InfoPanelIndex;
        break;
    case 'c':
        if (activePanel != 1)
            return false;
        promptCondition(code->lines[CodePanel::CursorLine]);
        break;
    case 'w':
        info.view = InfoPanel::View::Watchpoints;
        info.prompt("watch:", [this](const std::string& t) { return addWatch(t); });
        break;
    case 's':
        info.prompt("find:", [this](const std::string& t) { return search(t); });
        break;
    case 'n':
        info.message = searchAgain();
        break;
    case 'g':
        info.prompt("go to:", [this](const std::string& t) { return goTo(t); });
        break;
    default:
        return false;
    }
    redrawAll();
    return true;
}

void Debugger::singleStep()
{
    computer.runFrame(1, true);
    code->followPc();
    redrawAll();
}

void Debugger::stepOver()
{
    const Z80Cpu& cpu = computer.cpu;
    if (cpu.halted || !runsOn(computer.memory, cpu.pc)) {
        singleStep();
        return;
    }
    std::string text;
    const uint16_t next = disasm::disassemble(computer.memory, cpu.pc, text);
    stops.stepOver(cpu, uint16_t(next - cpu.pc));
    leave();
}

void Debugger::stepOut()
{
    stops.stepOut(computer.cpu.sp);
    leave();
}

std::string Debugger::labelOf(uint16_t address, unsigned reach) const
{
    return computer.symbols.describe(address, reach);
}

std::optional<uint16_t> Debugger::parseAddress(const std::string& text) const
{
    return computer.symbols.parseAddress(text);
}

void Debugger::promptCondition(uint16_t address, int id)
{
    const Breakpoints::Breakpoint* b = id ? stops.find(id) : nullptr;
    char label[24];
    snprintf(label, sizeof label, "%04X if:", address);
    info.prompt(label, [this, address, id](const std::string& t) { return setCondition(address, id, t); },
                b ? b->condition.text() : "");
}

std::string Debugger::setCondition(uint16_t address, int id, const std::string& text)
{
    std::string error;
    auto condition = Condition::parse(text, error, &computer.symbols);
    if (!condition)
        return error;
    if (id && stops.setCondition(id, std::move(*condition)))
        return {};
    // The line's own breakpoint takes the condition; a new one otherwise.
    for (const Breakpoints::Breakpoint& b : stops.list())
        if (b.address == address) {
            stops.setCondition(b.id, std::move(*condition));
            return {};
        }
    stops.add(address, std::move(*condition));
    return {};
}

std::string Debugger::addWatch(const std::string& line)
{
    std::string s = trimmed(line);
    Watchpoint w;
    std::string condition;
    if (const size_t at = lower(s).find(" if "); at != std::string::npos) {
        condition = s.substr(at + 4);
        s = trimmed(s.substr(0, at));
    }
    auto word = [&s]() {
        const size_t end = s.find(' ');
        std::string w = lower(s.substr(0, end));
        s = end == std::string::npos ? "" : trimmed(s.substr(end));
        return w;
    };
    std::string access = word();
    if (access == "port") {
        w.port = true;
        access = word();
    }
    if (access == "r")
        w.access = Access::Read;
    else if (access == "w")
        w.access = Access::Write;
    else if (access == "rw" || access == "wr")
        w.access = Access::Read | Access::Write;
    else
        return "r, w or rw first (port r FE/FF, w 4000-57FF, rw 8000,16 if A==0)";
    std::string range = s;
    if (const size_t slash = range.find('/'); w.port && slash != std::string::npos) {
        const auto mask = parseAddress(range.substr(slash + 1));
        if (!mask)
            return refused(range.substr(slash + 1), "is no mask");
        w.mask = *mask;
        range = range.substr(0, slash);
    }
    const size_t comma = range.find(',');
    const size_t dash = range.find('-', 1);
    const size_t split = comma != std::string::npos ? comma : dash;
    const auto first = parseAddress(range.substr(0, split));
    if (!first)
        return refused(range, "is no address or range");
    w.first = w.last = *first;
    if (comma != std::string::npos) {
        const auto count = parseAddress(range.substr(comma + 1));
        if (!count || *count == 0 || uint32_t(*first) + *count > 0x10000)
            return refused(range.substr(comma + 1), "is no count that stays below 10000");
        w.last = uint16_t(*first + *count - 1);
    } else if (dash != std::string::npos) {
        const auto last = parseAddress(range.substr(dash + 1));
        if (!last || *last < *first)
            return refused(range.substr(dash + 1), "is no end at or after the start");
        w.last = *last;
    }
    if (w.port)
        w.first &= w.mask, w.last &= w.mask;
    std::string error;
    auto parsed = Condition::parse(condition, error, &computer.symbols);
    if (!parsed)
        return error;
    w.condition = std::move(*parsed);
    computer.watchpoints.add(std::move(w));
    return {};
}

std::string Debugger::search(const std::string& line)
{
    std::string s = trimmed(line);
    searchBytes_.clear();
    searchText_ = !s.empty() && (s[0] == '\'' || s[0] == '"');
    if (searchText_) {
        s = s.substr(1);
        if (!s.empty() && s.back() == line[line.find_first_not_of(' ')])
            s.pop_back();
        for (char c : s)
            searchBytes_.push_back(uint8_t(c));
    } else {
        std::string digits;
        for (char c : s) {
            if (c == ' ' || c == ',')
                continue;
            if (!isxdigit(static_cast<unsigned char>(c)))
                return "hex bytes (3E 05 C9), or text after a quote ('hello)";
            digits += c;
        }
        if (digits.size() % 2)
            return "an odd number of hex digits";
        for (size_t i = 0; i < digits.size(); i += 2)
            searchBytes_.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    if (searchBytes_.empty())
        return "nothing to find";
    const uint32_t start = activePanel == 1 ? code->lines[CodePanel::CursorLine] : dump.cursorAddress();
    info.message = findFrom(start + 1);
    return {};
}

std::string Debugger::searchAgain()
{
    if (searchBytes_.empty())
        return "nothing to find again: s finds";
    return findFrom(found_ + 1);
}

std::string Debugger::findFrom(uint32_t start)
{
    const uint32_t size = dump.space();
    auto same = [this](uint8_t a, uint8_t b) {
        return a == b || (searchText_ && tolower(a) == tolower(b));
    };
    for (uint32_t n = 0; n < size; ++n) {
        const uint32_t at = (start + n) % size;
        size_t i = 0;
        while (i < searchBytes_.size() && same(dump.byteAt(uint32_t((at + i) % size)), searchBytes_[i]))
            ++i;
        if (i == searchBytes_.size()) {
            found_ = at;
            dump.show(at);
            char text[40];
            snprintf(text, sizeof text, "found at %04X%s", at, at < start % size ? ", wrapped round" : "");
            return text;
        }
    }
    return "not found";
}

std::string Debugger::goTo(const std::string& text)
{
    const std::string t = trimmed(text);
    if (const size_t colon = t.find(':'); colon != std::string::npos) {
        std::string page = lower(trimmed(t.substr(0, colon)));
        const bool rom = !page.empty() && page[0] == 'r';
        if (rom)
            page = page.substr(1);
        char* end = nullptr;
        const long n = strtol(page.c_str(), &end, 16);
        const auto offset = parseAddress(t.substr(colon + 1));
        const long pages = rom ? Memory::RomSlots : Memory::RamPages;
        if (page.empty() || *end || n < 0 || n >= pages || !offset || *offset >= Memory::PageSize)
            return rom ? "ROM pages are R0 to R3, offsets 0000 to 3FFF"
                       : "RAM pages are 00 to FF (R0 to R3 for ROM), offsets 0000 to 3FFF";
        dump.page = rom ? Dump::RomPages + int(n) : int(n);
        dump.show(*offset);
        activePanel = 2;
        return {};
    }
    const auto address = parseAddress(t);
    if (!address)
        return refused(t, "is no address or label");
    if (activePanel == 2 || activePanel == InfoPanelIndex) {
        dump.page = Dump::Flat;
        dump.show(*address);
    } else {
        code->showAt(*address);
    }
    return {};
}
