/*
 * Packs a null-terminated string table into fixed-width columns. Each row has a stride of k + 2
 * pointers: a value text and then k compatible texts. set packs column 0 into values and each
 * further column into its own block listed in compatib, and clear frees both.
 */
#include "framework/CodedEnuData.h"

#include <cstring>

CodedEnuData_c::~CodedEnuData_c()
{
    clear();
}

void CodedEnuData_c::clear()
{
    delete[] values;
    values = nullptr;
    if (compatib != nullptr) {
        for (char** list = compatib; *list != nullptr; ++list)
            delete[] *list;
        delete[] compatib;
        compatib = nullptr;
    }
    amountCompatib = 0;
    amountElements = 0;
    width = 0;
}

int CodedEnuData_c::getAmountCompatib(const char* const* table) const
{
    if (table == nullptr || table[0] == nullptr || table[1] == nullptr)
        return 0;
    // Counts the first row's non-null pointers after its value, up to MaxCompatib: a first row of
    // value, "x", "y", null gives k 2 and a stride of 4.
    int k = 1;
    while (k < MaxCompatib && table[1 + k] != nullptr)
        ++k;
    return k;
}

int CodedEnuData_c::getAmountElements(const char* const* table) const
{
    if (table == nullptr)
        return 0;
    const int stride = getAmountCompatib(table) + 2;
    int rows = 0;
    // Rows end at the first row whose value pointer is null, or at MaxElements.
    while (rows < MaxElements && table[rows * stride] != nullptr)
        ++rows;
    return rows;
}

namespace {

// Every row's text of one column at exactly `width` characters (shorter ones
// filled with zero bytes), then a final zero.
char* packColumn(const char* const* table, int stride, int column, int rows, int width)
{
    // Rows times width plus a final zero, zero-filled by the value-initialising new: 3 rows of
    // width 2 take 7 bytes.
    char* packed = new char[static_cast<size_t>(rows) * width + 1]();
    for (int r = 0; r < rows; ++r) {
        const char* text = table[r * stride + column];
        if (text != nullptr)
            std::memcpy(packed + static_cast<size_t>(r) * width, text, strnlen(text, static_cast<size_t>(width)));
    }
    return packed;
}

} // namespace

void CodedEnuData_c::set(const char* const* table)
{
    clear();
    if (table == nullptr || table[0] == nullptr || table[0][0] == 0)
        return;
    const int rows = getAmountElements(table);
    if (rows < 1)
        return;
    const int k = getAmountCompatib(table);
    const int stride = k + 2;
    // The first value's length sets every column's width; strnlen cuts longer texts to it.
    width = static_cast<int32_t>(std::strlen(table[0]));
    amountElements = rows;
    amountCompatib = k;
    values = packColumn(table, stride, 0, rows, width);
    compatib = new char*[static_cast<size_t>(k) + 1];
    for (int j = 0; j < k; ++j)
        compatib[j] = packColumn(table, stride, j + 1, rows, width);
    // The null entry ends the list that clear walks.
    compatib[k] = nullptr;
}
