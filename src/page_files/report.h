// The log line of a picture the user pasted or files the user dropped onto a service page.
#pragma once

#include <string>

#include "platform/page_files.h"

namespace orvan::page_files {

// "yapıştırma: image.png (image/png, 277 bayt)", "bırakma: a.txt (text/plain, 11 bayt),
// b.iso verilmedi (25 MB'tan büyük)", "yapıştırma: sayfa almadı" when no event of the page's own
// took the picture (a paste outside the page's own fields).
std::string report_line(const platform::FileTransfer& transfer);

}  // namespace orvan::page_files
