#pragma once

#include "framework/ParaSet.h"

#include <cstddef>
#include <cstdint>

// Shared by the chunk fuzzer and the corpus replay test: a table with a
// column of every type, and the reader's promises checked on any input.
namespace ChunkHarness {

enum Column {
    NumColumn,
    EnuColumn,
    OnOffColumn,
    ChannelColumn,
    NoteColumn,
    VolumeColumn,
    CharPtrColumn,
    FloatArrayColumn,
    PanColumn,
    NoneColumn,
    StringColumn,
    LogNumColumn,
    ColumnCount
};

constexpr int ChunkId = 0x54535431; // 'TST1'
constexpr int FloatCount = 5;

// Defines set 0's columns and spreads them to every set.
void defineColumns(ParaSet_c& table);

// Reads data as a chunk into a table of every column type, then checks that
// every value is inside its column's limits and that writing the result and
// reading it back gives the same chunk. False when a promise is broken.
bool feed(const uint8_t* data, size_t size);

} // namespace ChunkHarness
