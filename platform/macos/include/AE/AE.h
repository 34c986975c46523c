#pragma once

// Stand-in for the part of the Apple Event Manager that the Mac bodies use:
// descriptors and descriptor lists, as Navigation Services hands out its
// items and replies. Names and signatures are those of the Mac OS X API; the
// bodies are ours.
//
// What differs from a Mac, on purpose: no coercion. Asking for an item as
// another type than it has fails with errAECoercionFail (typeWildCard takes
// any type). Records (keyed lists) are not kept.

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 DescType;
typedef UInt32 AEKeyword;
typedef struct MacAEData* AEDataStorage;

typedef struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle;
} AEDesc;
typedef AEDesc AEDescList;
typedef AEDesc* AEDescPtr;

enum {
    typeNull = 0x6E756C6C, // 'null': an empty descriptor
    typeAEList = 0x6C697374, // 'list'
    typeWildCard = 0x2A2A2A2A, // '****'
    typeFSRef = 0x66737266 // 'fsrf': the data is an FSRef
};

enum {
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAEWrongDataType = -1703,
    errAEIllegalIndex = -1719
};

// result := a new descriptor of the type holding a copy of dataSize bytes.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
// Frees the descriptor's data (a list's items with it); it becomes typeNull.
OSErr AEDisposeDesc(AEDesc* theAEDesc);
// Copies up to maximumSize bytes of the data.
OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);
Size AEGetDescDataSize(const AEDesc* theAEDesc);

// resultList := a new empty list (factoring is accepted and ignored;
// isRecord must be false).
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
// Puts a copy of the data at index (1-based); 0 or the count + 1 appends.
OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
// Copies up to maximumSize bytes of item index (1-based) into dataPtr;
// keyword, type and actual size may be NULL.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

#ifdef __cplusplus
}
#endif
