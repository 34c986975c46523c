#pragma once

#include <cstdint>

// Builds the packed item texts of an enumeration from a table of rows. Each
// row holds the item's name, its older names (one per earlier version) and a
// null; a row whose first pointer is null ends the table. The result feeds
// Parameter_c::createEnu: getValues(), the first name's length and
// getCompatib().
class CodedEnuData_c {
public:
    static constexpr int MaxCompatib = 10;
    static constexpr int MaxElements = 256;

    CodedEnuData_c() = default;
    CodedEnuData_c(const CodedEnuData_c&) = delete;
    CodedEnuData_c& operator=(const CodedEnuData_c&) = delete;
    virtual ~CodedEnuData_c();

    virtual void set(const char* const* table);
    virtual const char* getValues() const { return values; }
    virtual int getElements() const { return amountElements; }
    // Null when the table has no older names.
    virtual const char* const* getCompatib() const { return amountCompatib > 0 ? compatib : nullptr; }
    virtual int getAmountElements(const char* const* table) const;
    virtual int getAmountCompatib(const char* const* table) const;

    int getWidth() const { return width; }

private:
    void clear();

    char* values = nullptr;
    char** compatib = nullptr;
    int32_t amountCompatib = 0;
    int32_t amountElements = 0;
    int32_t width = 0;
};
