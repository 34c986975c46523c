// The product's bundle: the bridge hosts the effect object.
#include "effect/Vek.h"
#include "rtas/QVRTASSynth.h"
#include "rtas/RTASEffectFactory.h"

#include <new>

// The effect object as the bridge hosts it.
using QVRTASSynth = QVRTASSynth_t<Vek_c>;

AudioEffect* NewRTASEffect(audioMasterCallback audioMaster)
{
    return new (std::nothrow) QVRTASSynth(audioMaster);
}
