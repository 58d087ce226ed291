// The kinds of permission the user is asked about: their names in the file and their wording
// in the prompt.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/permissions.h"

namespace orvan::permissions {

using Kind = platform::PermissionKind;

// Whether the user decides this kind (a prompt, an answer that may be remembered); the other
// kinds have a fixed answer.
bool asked(Kind kind);
// Whether a remembered answer may stand for this kind. Screen sharing is asked every time:
// a remembered yes would let the page start it unseen whenever it likes. So is reading the
// clipboard: WebKit names no frame with the request, so a remembered yes of the service would
// also answer a frame of another origin that the engine failed to tell apart.
bool rememberable(Kind kind);

// Name in the permissions file ("microphone", …); empty for kinds that are never stored. A
// kind with a name but no remembered answer (the clipboard) is carried through the file as
// earlier releases wrote it.
std::string_view file_name(Kind kind);
std::optional<Kind> kind_from_file_name(std::string_view name);

// What the page wants, as the prompt says it ("mikrofonunuzu kullanmak").
std::string_view wish(Kind kind);
// Short names for the log ("mikrofon").
std::string log_names(std::span<const Kind> kinds);

}  // namespace orvan::permissions
