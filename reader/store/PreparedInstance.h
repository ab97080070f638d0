#pragma once
// What the history makes of a parsed instance that needs nothing of the
// database: its properties' folded names, typed values and version keys,
// and which of them repeat an earlier one. Made on the threads that parse,
// so that the one that writes only compares and writes.

#include <string>
#include <vector>

#include "document/DocumentParser.h"
#include "reader/values/TypedValue.h"

namespace zv::reader::store {

// What a store writes of a value row made beforehand: the texts as UTF-8
// for SQLite; for ClickHouse the folded name as UTF-8 and the columns that
// end its rows (ValueRowBinary.h).
enum class ValueForm { Utf8Texts, RowBinary };

struct ValueTexts {
    std::string property;
    std::string propertyKey; // in either form
    std::string type;
    std::string text; // of value_text, when the value has one
    std::string versionKey;
    std::string rowBinary;
};

struct PreparedProperty {
    std::u16string key;        // folded
    values::TypedValue value;  // given to the history, which may take it
    std::u16string versionKey; // empty where the property is no version
    ValueTexts utf8;
    bool repeated = false;     // the same name again: the first one stands
};

struct PreparedInstance {
    std::u16string classKey; // folded
    std::vector<PreparedProperty> properties; // as the parsed instance's
};

// Reuses the storage of `prepared`.
void prepareInstance(const document::ParsedInstance& parsed, PreparedInstance& prepared,
                     ValueForm form = ValueForm::Utf8Texts);

} // namespace zv::reader::store
