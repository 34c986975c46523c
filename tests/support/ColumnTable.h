#pragma once

#include "framework/ParaType.h"
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <optional>
#include <ostream>

// What a table test expects of one column of a parameter set, as the
// module's own table states it. A field left at Any (a null unit, no type)
// is not checked.
struct ColumnRow {
    static constexpr int Any = INT_MIN;
    int column;
    const char* name;
    int low = Any;
    int high = Any;
    int def = Any;
    std::optional<ParaType_t> type = std::nullopt;
    int precision = Any;
    const char* unit = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, const ColumnRow& r)
{
    return os << r.column << " " << r.name;
}

// The column's parameter p against its row.
inline void expectColumn(const Parameter_c& p, const ColumnRow& r)
{
    SCOPED_TRACE(testing::Message() << "column " << r.column << " (" << r.name << ")");
    char text[64] = {};
    p.getName(text, sizeof text);
    EXPECT_STREQ(text, r.name);
    if (r.unit != nullptr) {
        char unit[64] = {};
        p.getUnit(unit, sizeof unit);
        EXPECT_STREQ(unit, r.unit);
    }
    if (r.type.has_value()) {
        EXPECT_EQ(p.getType(), *r.type);
    }
    if (r.low != ColumnRow::Any) {
        EXPECT_EQ(p.getLowValue(), r.low);
    }
    if (r.high != ColumnRow::Any) {
        EXPECT_EQ(p.getHighValue(), r.high);
    }
    if (r.def != ColumnRow::Any) {
        EXPECT_EQ(p.getVal(), r.def);
    }
    if (r.precision != ColumnRow::Any) {
        EXPECT_EQ(p.getPrecision(), r.precision);
    }
}

// Every row against the set whose first parameter is row.
template <class Rows> void expectColumns(const Parameter_c* row, const Rows& rows)
{
    ASSERT_NE(row, nullptr);
    for (const ColumnRow& r : rows)
        expectColumn(row[r.column], r);
}

inline void expectColumns(const Parameter_c* row, std::initializer_list<ColumnRow> rows)
{
    expectColumns<std::initializer_list<ColumnRow>>(row, rows);
}
