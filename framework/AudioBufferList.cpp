/*
 * Lists the buffers a plug-in object uses, each once, and hands a buffer to record parts through
 * the records interface; the renderer later prepares the listed buffers by kind.
 */
#include "framework/AudioBufferList.h"

#include "framework/InBuffer2.h"
#include "framework/ModuleRecords.h"
#include "framework/Part.h"

bool AudioBufferList_c::contains(const InBuffer2_c* buffer) const
{
    for (int i = 0; i < count; ++i)
        if (buffers[i] == buffer)
            return true;
    return false;
}

bool AudioBufferList_c::registerBuffer(
    ModuleRecords_i* records, int record, InBuffer2_c* buffer, bool alt, int part)
{
    if (buffer == nullptr || record < -1)
        return false;
    // A buffer that is already listed takes no new slot but is still handed to the parts below, so
    // registering it again for another record works even when the list is full.
    if (!contains(buffer)) {
        if (count >= MaxBuffers)
            return false;
        buffers[count++] = buffer;
    }
    // Record -1 only lists the buffer.
    if (record < 0 || records == nullptr)
        return true;
    const int parts = records->getRecordPartCount(record);
    for (int i = 0; i < parts; ++i) {
        if (part >= 0 && i != part)
            continue;
        Part_c* p = records->getRecordPart(record, i);
        if (p == nullptr)
            continue;
        if (alt)
            p->setInAlt(buffer);
        else
            p->setInBuf(buffer);
    }
    return true;
}

void AudioBufferList_c::prepPerPass(int n)
{
    for (int i = 0; i < count; ++i)
        if (buffers[i]->isPerPass())
            buffers[i]->prepCycle(n);
}

void AudioBufferList_c::prepPerVoice(int n)
{
    for (int i = 0; i < count; ++i)
        if (buffers[i]->isPerVoice())
            buffers[i]->prepCycle(n);
}
