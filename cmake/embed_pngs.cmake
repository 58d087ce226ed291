# cmake -DPNGS=a.png,b.png -DOUT=file.cpp -P embed_pngs.cmake
# Writes the PNG files, smallest first, as the definition of orvan::app_icon_pngs().
string(REPLACE "," ";" pngs "${PNGS}")
set(arrays "")
set(spans "")
set(index 0)
foreach(png IN LISTS pngs)
  file(READ ${png} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kPng${index}[] = {${bytes}};\n")
  string(APPEND spans "    std::span<const unsigned char>(kPng${index}),\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp
     "// Generated from the product icon by cmake/embed_pngs.cmake.\n"
     "#include \"core/app_icon.h\"\n\n"
     "namespace orvan {\nnamespace {\n\n${arrays}\n"
     "const std::span<const unsigned char> kPngs[] = {\n${spans}};\n\n"
     "}  // namespace\n\n"
     "std::span<const std::span<const unsigned char>> app_icon_pngs() { return kPngs; }\n\n"
     "}  // namespace orvan\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
