#include "framework/DenormalsOff.h"

#if defined(__i386__) || defined(__x86_64__)
#define MIRANDEL_HAS_MXCSR 1
#endif

uint32_t DenormalsOff_c::readControl()
{
#ifdef MIRANDEL_HAS_MXCSR
    uint32_t bits = 0;
    // As an instruction rather than the intrinsic: 32-bit x86 builds are not
    // compiled for SSE, but every processor they run on has the register.
    asm volatile("stmxcsr %0" : "=m"(bits));
    return bits;
#else
    return 0;
#endif
}

void DenormalsOff_c::writeControl([[maybe_unused]] uint32_t bits)
{
#ifdef MIRANDEL_HAS_MXCSR
    asm volatile("ldmxcsr %0" : : "m"(bits));
#endif
}

DenormalsOff_c::DenormalsOff_c()
    : saved(readControl())
{
#ifdef MIRANDEL_HAS_MXCSR
    writeControl(saved | Bits);
#endif
}

DenormalsOff_c::~DenormalsOff_c()
{
#ifdef MIRANDEL_HAS_MXCSR
    writeControl(saved);
#endif
}
