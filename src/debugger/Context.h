#pragma once
// The register panel: the processor's registers, flags and interrupt state,
// with a grid of 16-bit fields to select and edit.

#include <cstdint>
#include <memory>

#include "debugger/Editor.h"
#include "debugger/TextMatrix.h"

class Z80Cpu;

class Context : public TextMatrix {
public:
    static constexpr int Columns = 32;
    static constexpr int Rows = 5;

    Context(FrameBuffer& gfx, int x, int y, Z80Cpu& registers);
    ~Context() override;

    void draw(bool active) override;
    bool handleKey(int key) override;

    int column = 0;  // of the selected field, 0-3
    int row = 0;     // 0-3
    Z80Cpu& registers;
    std::unique_ptr<WordEditor> editor;

private:
    // The selected field's register.
    uint16_t fieldValue() const;
    void storeField(uint16_t value);

    uint16_t editValue = 0;
};
