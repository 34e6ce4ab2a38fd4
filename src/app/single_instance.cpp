#include "app/single_instance.h"

#include <system_error>

#include "base/utf8.h"
#include "platform/app_data.h"
#include "platform/local_files.h"

namespace {
bool is_ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
}  // namespace

std::optional<std::string> parse_join_link(std::string_view text) {
  if (text.size() < JOIN_LINK_PREFIX.size() || text.substr(0, JOIN_LINK_PREFIX.size()) != JOIN_LINK_PREFIX)
    return std::nullopt;
  std::string_view rest = text.substr(JOIN_LINK_PREFIX.size());
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.size() != 12 && rest.size() != 22) return std::nullopt;
  for (unsigned char c : rest)
    if (!is_ascii_alnum(c)) return std::nullopt;
  return std::string(rest);
}

void write_handoff(const std::filesystem::path& folder, std::string_view content) {
  auto temp = folder / ("pending-" + std::to_string(current_process_id()) + ".tmp");
  if (!write_new_file(temp, content)) return;  // a half-written temporary stays behind
  replace_file(temp, folder / "invitation.txt");
}

HandoffRead take_handoff(const std::filesystem::path& folder) {
  HandoffRead result;
  auto path = folder / "invitation.txt";
  LocalRead read = read_small_file(path, HANDOFF_READ_LIMIT);
  if (read.status == LocalReadStatus::missing || read.status == LocalReadStatus::failed) return result;
  // Whatever sits there is taken away, so it is looked at once; removing a
  // link never touches what it points to.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  // Only a small regular file is a note from a second start of ours; a link,
  // a pipe or a large file is dropped without raising the window.
  if (read.status != LocalReadStatus::read) return result;
  result.found = true;
  // The content is taken exactly as read: a hand-written line end makes it invalid.
  result.code = parse_join_link(std::string(JOIN_LINK_PREFIX) + read.bytes);
  return result;
}

InstanceClaim claim_single_instance(const std::optional<std::string>& argument) {
  InstanceClaim claim;
  auto folder = app_data_folder();
  std::error_code error;
  claim.folder = prepare_private_folder(folder);
  if (claim.folder != FolderCheck::ready) return claim;
  if (!claim.lock.open(folder / "window.lock")) return claim;

  LockOutcome outcome = claim.lock.try_lock();
  if (outcome == LockOutcome::failed) {
    claim.claimed = true;  // run anyway, without hand-off or clean-up
    return claim;
  }
  std::optional<std::string> code;
  if (argument && utf8_is_valid(*argument)) code = parse_join_link(*argument);

  if (outcome == LockOutcome::granted) {
    std::filesystem::remove(folder / "invitation.txt", error);
    if (code) write_handoff(folder, *code);
    claim.claimed = true;
    return claim;
  }
  write_handoff(folder, code ? std::string_view(*code) : HANDOFF_FOCUS);
  claim.lock.close();
  return claim;
}
