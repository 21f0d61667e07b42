#pragma once
// Faults the emulated box can be given, a seeded layer on top of a sound box:
// all off by default, and the same seed gives the same run. The box reads
// these settings; parse_fault turns the front's --fault texts into them.
//   loopback-drop=V  a byte V that came down the chain is spoilt when it
//                    stands whole in chain byte 4, so the loopback fails at V
//   flip=RATE        each status read's bit 7 is inverted with this probability
//   pull=N           the cartridge is pulled out after N read strobes: both
//                    banks read 0xFF from then on
//   flaky=P          each read of page P (from a counter clear with P latched)
//                    returns one byte, at a random offset 0..255, changed
//   drift=P:O        byte O of page P reads another value each time (its
//                    value xor the reads of it before), so it never settles
//   data-bit=B:V     cartridge data line B (0..7) reads V
//   address-bit=A:V  ROM address line A (the counter's bits, then the page
//                    latch's) is stuck at V
// The data and address faults act on the ROM: an absent or pulled bank
// still reads 0xFF. Two faults break what only the fast read cycle relies on:
//   strobe-clears-chain  the read strobe clears chain bytes 1 to 3 as it
//                        loads byte 4
//   step-while-selected  the counter does not step while a bank is selected
#include <cstdint>

constexpr std::uint64_t default_fault_seed = 0x5eed;
constexpr int rom_address_bits = 20;  // a 1 MiB bank

struct Faults {
    int any = 0;                  // non-zero once any fault below is set
    int loopback_drop = -1;       // the byte value spoilt, or -1
    std::uint64_t flip_below = 0;  // a 53-bit draw below this flips the bit; 0: never
    long pull_after = -1;         // read strobes served before the pull, or -1
    int flaky_page = -1;
    int drift_page = -1, drift_offset = 0;
    int data_bit = -1, data_value = 0;
    int address_bit = -1, address_value = 0;
    int strobe_clears_chain = 0;
    int no_step_while_selected = 0;
    std::uint64_t seed = default_fault_seed;
};

// Adds the fault of one --fault text ("flip=0.01"). 1, or 0 with a message
// in err naming what was wrong and what is accepted.
int parse_fault(const char* text, Faults& faults, char* err, unsigned err_size);

// splitmix64: one add, three multiply-xorshifts per draw.
struct FaultRng {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};

inline std::uint32_t force_bit(std::uint32_t word, int bit, int value)
{
    return value ? word | 1u << bit : word & ~(1u << bit);
}
