# Writes OUT, a C++ source that defines the text of the file IN as
# `std::string_view NAME` in namespace NAMESPACE, declared in HEADER.
file(READ "${IN}" content)
file(WRITE "${OUT}.tmp" "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nconst std::string_view ${NAME} = R\"zvtext(${content})zvtext\";\n\n} // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
