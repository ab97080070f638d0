#include "wbem/ClassModel.h"

#include "wbem/Names.h"

namespace zv::wbem {

std::size_t ClassModel::find(std::u16string_view propertyName) const {
    // Lengths first: most names differ in theirs.
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (properties[i].name.size() == propertyName.size() && sameName(properties[i].name, propertyName))
            return i;
    return properties.size();
}

} // namespace zv::wbem
