#include "wbem/ClassModel.h"

#include "wbem/Names.h"

namespace zv::wbem {

std::size_t ClassModel::find(std::u16string_view propertyName) const {
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (sameName(properties[i].name, propertyName))
            return i;
    return properties.size();
}

} // namespace zv::wbem
