// Builds ZIP archives for the tests with libzip, including entries a safe unpacker refuses.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvan::update::test {

struct ZipEntry {
  std::string name;
  std::string content;             // a symlink's target for S_IFLNK
  // Symlinks take the same path as regular files in make_zip. Only these type bits tell them
  // apart.
  unsigned mode = S_IFREG | 0644;  // with the type bits
};

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  // zip_close gives up the archive's reference to the buffer source. This extra reference keeps
  // the buffer alive so the finished bytes can be read back, and zip_source_free below drops it.
  zip_source_keep(out);
  for (const auto& e : entries) {
    zip_int64_t index;
    if ((e.mode & S_IFMT) == S_IFDIR) {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // The last 0 leaves the memory with the entry, and libzip reads it during zip_close, so
      // entries must stay alive and unchanged until then.
      zip_source_t* data = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_RAW);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(archive));
    // Unix modes belong in the upper 16 bits: the default 0100644 is 0x81A4 and is stored as
    // 0x81A40000.
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(e.mode) << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(size), '\0');
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

}  // namespace orvan::update::test
