#include "devices/PagingModel.h"

#include "config/Settings.h"
#include "devices/Memory.h"

namespace {

constexpr uint8_t SzxPentagon128 = 7, SzxScorpion = 10, SzxPentagon512 = 13, SzxPentagon1024 = 14;

using M = Memory;

// Indexed by MachineModel.
const PagingModel models[MachineModels] = {
    // pages  own port  register      high page bits                                   system ram0  beta  page6
    //   .szx id        ours   .z80
    /* Pent128 */
    {8,   0,       nullptr,        {},                                                     0,    0,    0,    0,
     SzxPentagon128,  true,  9},
    /* Pent512 */
    {32,  0,       nullptr,        {{{&M::port7FFD, 6, 2, 3}}},                            0,    0,    0,    0,
     SzxPentagon512,  true,  -1},
    /* Scorp256 */
    {16,  0x1FFD,  &M::port1FFD,   {{{&M::port1FFD, 4, 1, 3}}},                            0x02, 0x01, 0,    0,
     SzxScorpion,     true,  10},
    /* ATM512 */
    {32,  0xFDFD,  &M::portFDFD,   {{{&M::portFDFD, 0, 2, 3}}},                            0,    0,    0,    0,
     SzxPentagon512,  false, -1},
    /* Profi1024 */
    {64,  0xDFFD,  &M::portDFFD,   {{{&M::portDFFD, 0, 3, 3}}},                            0,    0x10, 0x20, 0x40,
     SzxPentagon1024, false, -1},
    /* Scorp1024 */
    {64,  0x1FFD,  &M::port1FFD,   {{{&M::port1FFD, 4, 1, 3}, {&M::port1FFD, 6, 2, 4}}},  0x02, 0x01, 0,    0,
     SzxScorpion,     false, -1},
};

}  // namespace

int PagingModel::pageAtC000(const Memory& m) const
{
    int page = m.port7FFD & 7;
    for (const PageBits& b : highBits)
        if (b.reg)
            page |= ((m.*b.reg >> b.from) & ((1 << b.count) - 1)) << b.to;
    return page;
}

void PagingModel::putAtC000(Memory& m, int page) const
{
    m.port7FFD = (m.port7FFD & ~7) | (page & 7);
    for (const PageBits& b : highBits) {
        if (!b.reg)
            continue;
        const int mask = (1 << b.count) - 1;
        m.*b.reg = (m.*b.reg & ~(mask << b.from)) | ((page >> b.to) & mask) << b.from;
    }
}

const PagingModel& pagingModel(int model)
{
    return models[model >= 0 && model < MachineModels ? model : Pent128];
}

int modelOfSzxId(int id)
{
    for (int model = 0; model < MachineModels; ++model)
        if (models[model].szxIdIsOurs && models[model].szxId == id)
            return model;
    return -1;
}

int modelOfZ80Mode(int mode)
{
    for (int model = 0; model < MachineModels; ++model)
        if (models[model].z80Mode >= 0 && models[model].z80Mode == mode)
            return model;
    return -1;
}
