// Pictures the user pastes into a page and files the user drops onto it, handed to the page by
// the shell. The web engine shows a page neither a picture on the desktop's clipboard nor the
// files another program drops as files in its paste or drop event (it gives their text forms
// only). On the user's own paste or drop the backend tells a script of the host's isolated world
// to expect that event (page_script()). The script holds the engine's own event when it comes
// into the page's document (a paste only into one of its fields) and says so; only then does the
// backend read the picture or the files from the desktop, and the script gives the page its
// event again with the files in it. Nothing of it moves on a page's request: the backend acts on
// the user's key, menu entry or drop alone, and the script lives only in the top frame's isolated
// world, out of reach of the page's scripts and of its frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

// A file as the page receives it.
struct PageFile {
  std::string name;
  std::string type;  // a MIME type; empty when unknown, as browsers leave it
  std::string bytes;
};

enum class Transfer { Paste, Drop };

// Why a file did not go to the page.
enum class Refusal {
  TooLarge,      // beyond page_files::kMaxFileBytes
  Empty,         // nothing was read
  NotOfItsType,  // a picture whose bytes are not of the type the clipboard named
  Unreadable,    // the desktop did not hand it over
  TooMany,       // beyond page_files::kMaxDroppedFiles
};

// A file as the host's report names it.
struct FileSummary {
  std::string name;
  std::string type;
  std::uint64_t size = 0;
  bool operator==(const FileSummary&) const = default;
};

struct RefusedFile {
  std::string name;
  Refusal why;
  bool operator==(const RefusedFile&) const = default;
};

// What became of one paste or drop the backend took part in.
struct FileTransfer {
  std::string label;     // the window
  std::string page_url;  // its page when the user pasted or dropped
  Transfer kind = Transfer::Paste;
  // The files handed to the page's event.
  std::vector<FileSummary> given;
  std::vector<RefusedFile> refused;
  // Whether the page's own event came and carried the files: not for a paste outside one of
  // the page's own fields (in a frame, say), nor for a page that took no drop.
  bool received = false;
};

struct PageFileHandlers {
  // Whether the labelled window's page may receive what the user pastes or drops on it; asked
  // at the user's paste or drop, before anything is read. None: no page does.
  std::function<bool(std::string_view label, std::string_view page_url)> may_receive;
  // Told once per paste or drop that the backend handed on.
  std::function<void(const FileTransfer&)> handed;
};

class PageFiles {
 public:
  virtual ~PageFiles() = default;
  // Both are called on the UI thread.
  virtual void set_page_file_handlers(PageFileHandlers handlers) = 0;
};

namespace page_files {

// A picture or file beyond this many bytes is not handed on: the page gets it as a script's
// text, four thirds its size, and would be held up (the screenshot's bound too).
inline constexpr std::size_t kMaxFileBytes = 25 * 1024 * 1024;
// At most this many files of one drop.
inline constexpr std::size_t kMaxDroppedFiles = 10;

// A clipboard picture the page can use, by the MIME type the clipboard offers it as.
struct PictureType {
  std::string_view mime;
  std::string_view file_name;  // what the page's file is called, as browsers name it
  bool operator==(const PictureType&) const = default;
};

// The types taken, best first: lossless before lossy, still before animated.
std::span<const PictureType> picture_types();

// The type to read among the clipboard's `targets` (its MIME types and other target names);
// none when it offers no picture the page can use.
std::optional<PictureType> choose_picture(std::span<const std::string> targets);

// Whether `bytes`, read from the clipboard as `type`, may go to the page; none when they may.
std::optional<Refusal> check_picture(const PictureType& type, std::string_view bytes);

// Whether a dropped file of `size` bytes may be read for the page at all.
std::optional<Refusal> check_file_size(std::uint64_t size);

// The host's isolated-world script (document start, top frame) that holds the page's own paste
// or drop event the backend announced and gives the page one that carries the files.
std::string_view page_script();

// The script's word to the backend, in the same world, without answer: the number `id` of the
// expected event when it holds it, `-id` when the page's event went elsewhere or never came.
inline constexpr const char* kMessageHandler = "kabukFiles";

// Function bodies for the isolated world, called with named arguments.
// `kind` ("paste" or "drop") and `id` (from 1): the user's paste or drop under way.
std::string_view expect_body();
// `payload` (hand_payload): the files for the event held under its id. Answers, once the page's
// event has gone out, "given" (it carried files), "empty" (it carried none), or "none" when no
// event waits under that id.
std::string_view hand_body();

// `types` (dragged_types): files another program drags are over the page. Until the drag leaves
// the view (an empty list), the page's dragenter, dragover and dragleave events show them as
// browsers show such a drag: types "Files", an item of kind "file" for each of these types.
// Pages that take a drop only of files tell it from these events.
std::string_view dragging_body();
std::string dragged_types(std::span<const std::string> mime_types);

// The text of the `payload` argument: the id, the files (their bytes in Base64) and the text
// the clipboard offers beside a picture (empty: none). The engine keeps a text from the page's
// event when the clipboard holds a picture too; the page gets it as "text/plain" again.
std::string hand_payload(std::uint64_t id, std::span<const PageFile> files,
                         std::string_view text = {});

}  // namespace page_files
}  // namespace orvan::platform
