// Apple Event descriptors and descriptor lists of the stand-in.

#include <AE/AE.h>

#include <cstring>
#include <vector>

// Sits behind every non-null descriptor's dataHandle: a plain descriptor uses bytes, a list uses
// items, and disposing the owner disposes each item in turn.
struct MacAEData {
    std::vector<unsigned char> bytes; // a plain descriptor's data
    std::vector<AEDesc> items; // a list's items, each owning its data
};

namespace {

// A list needs both the list type and data, so a disposed list, whose data is null, counts as no
// list.
bool isList(const AEDesc* desc)
{
    return desc != nullptr && desc->descriptorType == typeAEList && desc->dataHandle != nullptr;
}

} // namespace

extern "C" {

// Once past the argument checks, result is reset before anything else, so a typeNull descriptor
// ends with null data: its size reads 0 and disposing it frees nothing.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result)
{
    if (result == nullptr || dataSize < 0 || (dataPtr == nullptr && dataSize > 0))
        return paramErr;
    result->descriptorType = typeNull;
    result->dataHandle = nullptr;
    if (typeCode == typeNull)
        return noErr;
    auto* data = new MacAEData;
    if (dataSize > 0) {
        const auto* bytes = static_cast<const unsigned char*>(dataPtr);
        data->bytes.assign(bytes, bytes + dataSize);
    }
    result->descriptorType = typeCode;
    result->dataHandle = data;
    return noErr;
}

OSErr AEDisposeDesc(AEDesc* theAEDesc)
{
    if (theAEDesc == nullptr)
        return paramErr;
    if (theAEDesc->dataHandle != nullptr) {
        // Items are disposed first, and the recursion frees a list nested in a list depth first.
        for (AEDesc& item : theAEDesc->dataHandle->items)
            AEDisposeDesc(&item);
        delete theAEDesc->dataHandle;
    }
    theAEDesc->descriptorType = typeNull;
    theAEDesc->dataHandle = nullptr;
    return noErr;
}

Size AEGetDescDataSize(const AEDesc* theAEDesc)
{
    // Lists report size 0, as their data are items and not bytes.
    if (theAEDesc == nullptr || theAEDesc->dataHandle == nullptr || isList(theAEDesc))
        return 0;
    return static_cast<Size>(theAEDesc->dataHandle->bytes.size());
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize)
{
    if (theAEDesc == nullptr || dataPtr == nullptr || maximumSize < 0)
        return paramErr;
    if (isList(theAEDesc))
        return errAEWrongDataType;
    const Size size = AEGetDescDataSize(theAEDesc);
    // Copies min(size, maximumSize) bytes: a 10-byte descriptor read into a 4-byte buffer yields
    // its first 4 bytes and still returns noErr.
    if (size > 0)
        std::memcpy(dataPtr, theAEDesc->dataHandle->bytes.data(),
            static_cast<size_t>(size < maximumSize ? size : maximumSize));
    return noErr;
}

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList)
{
    // Only plain lists are made; the factoring arguments are ignored.
    if (resultList == nullptr || isRecord)
        return paramErr;
    resultList->descriptorType = typeAEList;
    resultList->dataHandle = new MacAEData;
    return noErr;
}

OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize)
{
    if (!isList(theAEDescList))
        return errAEWrongDataType;
    std::vector<AEDesc>& items = theAEDescList->dataHandle->items;
    // Indexes are 1-based, and both 0 and count + 1 append: with 3 items, 0 and 4 append, 1..3
    // replace, and 5 is refused.
    if (index < 0 || index > static_cast<long>(items.size()) + 1)
        return errAEIllegalIndex;
    AEDesc item {};
    // The new item is built before the list is touched, so a failure leaves the list as it was.
    const OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &item);
    if (err != noErr)
        return err;
    if (index == 0 || index == static_cast<long>(items.size()) + 1) {
        items.push_back(item);
    } else {
        // Replacing frees the old item's data before the slot takes the new one.
        AEDisposeDesc(&items[index - 1]);
        items[index - 1] = item;
    }
    return noErr;
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount)
{
    if (theCount == nullptr)
        return paramErr;
    if (!isList(theAEDescList))
        return errAEWrongDataType;
    *theCount = static_cast<long>(theAEDescList->dataHandle->items.size());
    return noErr;
}

OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize)
{
    if (!isList(theAEDescList))
        return errAEWrongDataType;
    const std::vector<AEDesc>& items = theAEDescList->dataHandle->items;
    if (index < 1 || index > static_cast<long>(items.size()))
        return errAEIllegalIndex;
    const AEDesc& item = items[index - 1];
    // There is no coercion: only the item's own type or the wildcard matches.
    if (desiredType != typeWildCard && desiredType != item.descriptorType)
        return errAECoercionFail;
    if (theAEKeyword != nullptr)
        *theAEKeyword = 0;
    if (typeCode != nullptr)
        *typeCode = item.descriptorType;
    if (actualSize != nullptr)
        *actualSize = AEGetDescDataSize(&item);
    // With no buffer, only the type and size are reported, which lets a caller size its buffer
    // first.
    if (dataPtr == nullptr || maximumSize <= 0)
        return noErr;
    return AEGetDescData(&item, dataPtr, maximumSize);
}

} // extern "C"
