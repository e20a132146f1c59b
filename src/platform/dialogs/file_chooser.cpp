// The file choosers: a modal dialog of our own on the dialog manager, with the
// current folder, a list of sub-folders and matching files, a name field, the
// files opened recently when the caller gives them, OK and Cancel; the existence
// checks of opening and the overwrite question of saving.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/dialogs/dialogs_internal.h"
#include "platform/window/backend.h"

namespace dialogs {

namespace {

namespace fs = std::filesystem;
using window::Rect;
using window::Window;

// Item identifiers.
constexpr int32_t ID_FOLDER = 1101;
constexpr int32_t ID_LIST = 1102;
constexpr int32_t ID_NAME = 1103;
constexpr int32_t ID_FILTER = 1104;
constexpr int32_t ID_NAME_LABEL = 1105;
constexpr int32_t ID_RECENT_LABEL = 1106;
constexpr int32_t ID_RECENT = 1107;

// The recent files' row, under the name field, in dialog units: the dialog
// grows by this much when it has one.
constexpr int16_t RECENT_ROW = 16;
// Rows the recent list shows when it drops down (it holds few entries).
constexpr int16_t RECENT_LIST_ROWS = 8;

constexpr const char* PARENT_ENTRY = "[..]";

using internal::BUTTON;
using internal::BUTTON_DEFAULT;
using internal::PLAIN;
using internal::TAB_STOP;
using internal::Template_writer;

struct Chooser_state {
  const File_chooser* chooser = nullptr;
  bool save = false;
  std::string folder;                // absolute, without a final '/' except for the root
  std::vector<std::string> entries;  // as listed: PARENT_ENTRY, "name/" folders, files
  std::string result;
  std::string first_command;  // scripted: run once the dialog shows
};

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Glob(const char* p, const char* s) {
  for (; *p; ++p, ++s) {
    if (*p == '*') {
      for (const char* rest = s;; ++rest) {
        if (Glob(p + 1, rest))
          return true;
        if (!*rest)
          return false;
      }
    }
    if (!*s || (*p != '?' && Lower(*p) != Lower(*s)))
      return false;
  }
  return !*s;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/')
    return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec)
    return path;
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

bool Is_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Is_file(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

std::string Start_folder(const File_chooser& chooser) {
  if (!chooser.initial_folder.empty() && Is_folder(chooser.initial_folder)) {
    return Canonical(chooser.initial_folder);
  }
  std::error_code ec;
  return Canonical(fs::current_path(ec).string());
}

bool Less_ignoring_case(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

void Fill_list(Window* dialog, Chooser_state* s) {
  std::vector<std::string> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(s->folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.')
      continue;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      folders.push_back(name + "/");
    } else if (Matches_patterns(name, s->chooser->patterns)) {
      files.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end(), Less_ignoring_case);
  std::sort(files.begin(), files.end(), Less_ignoring_case);
  s->entries.clear();
  if (s->folder != "/")
    s->entries.push_back(PARENT_ENTRY);
  s->entries.insert(s->entries.end(), folders.begin(), folders.end());
  s->entries.insert(s->entries.end(), files.begin(), files.end());
  Send_dlg_item_message(dialog, ID_LIST, LB_RESETCONTENT);
  for (const std::string& e : s->entries) {
    Send_dlg_item_message(dialog, ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(e.c_str()));
  }
  Set_dlg_item_text(dialog, ID_FOLDER, s->folder);
}

void Go_to(Window* dialog, Chooser_state* s, const std::string& folder) {
  s->folder = Canonical(folder);
  Set_dlg_item_text(dialog, ID_NAME, "");
  Fill_list(dialog, s);
}

std::string Base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A recent file as its entry reads: the name first, so that a long folder cut
// at the list's edge never hides it, then the folder it is in.
std::string Recent_entry(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return Base_name(path) + "   (" + (folder.empty() ? "/" : folder) + ")";
}

// The recent file chosen: the list shows its folder and the name field its
// name, so that OK (or Enter) opens it and the folder can still be browsed.
void Choose_recent(Window* dialog, Chooser_state* s) {
  const intptr_t i = Send_dlg_item_message(dialog, ID_RECENT, CB_GETCURSEL);
  const std::vector<std::string>& recent = s->chooser->recent;
  if (i < 0 || i >= static_cast<intptr_t>(recent.size()))
    return;
  const std::string& path = recent[static_cast<size_t>(i)];
  Go_to(dialog, s, fs::path(path).parent_path().string());
  Set_dlg_item_text(dialog, ID_NAME, Base_name(path));
}

// The entry of the list the user means, or -1.
intptr_t Selected(Window* dialog, const Chooser_state* s) {
  const intptr_t i = Send_dlg_item_message(dialog, ID_LIST, LB_GETCURSEL);
  return i >= 0 && i < static_cast<intptr_t>(s->entries.size()) ? i : -1;
}

// Follows a list entry: a folder is entered, a file is chosen (true).
bool Follow(Window* dialog, Chooser_state* s, intptr_t i, std::string* name) {
  const std::string& e = s->entries[static_cast<size_t>(i)];
  if (e == PARENT_ENTRY) {
    Go_to(dialog, s, fs::path(s->folder).parent_path().string());
    return false;
  }
  if (e.back() == '/') {
    Go_to(dialog, s, Join(s->folder, e.substr(0, e.size() - 1)));
    return false;
  }
  *name = e;
  return true;
}

// The name a save writes: the file name's own extension (after its last dot,
// unless that dot starts the name) gives way to the chooser's. The overwrite
// question must be about this name, not about the one typed.
std::string With_extension(const std::string& path, const std::string& extension) {
  const size_t start = path.find_last_of('/') + 1;  // npos + 1 = 0
  const size_t dot = path.rfind('.');
  const size_t end = dot != std::string::npos && dot > start ? dot : path.size();
  return path.substr(0, end) + "." + extension;
}

// The checks of a chosen path; true when it is accepted. Messages go through
// the message box, so a headless run journals them.
bool Accept(Window* owner, const File_chooser& chooser, bool save, std::string* path) {
  if (save) {
    if (!chooser.default_extension.empty() && !Base_name(*path).empty()) {
      *path = With_extension(*path, chooser.default_extension);
    }
    const std::string parent = fs::path(*path).parent_path().string();
    if (!parent.empty() && !Is_folder(parent)) {
      Message_box(owner, chooser.title,
                  *path + "\n\rPath does not exist.\n\rCheck the path and try again.",
                  Box_kind::WARNING);
      return false;
    }
    if (Is_folder(*path))
      return false;
    if (Is_file(*path)) {
      return Message_box(owner, chooser.title,
                         Base_name(*path) + " already exists.\n\rDo you want to replace it?",
                         Box_kind::QUESTION, true) == window::ID_YES;
    }
    return true;
  }
  if (!Is_file(*path) && !chooser.default_extension.empty() &&
      Base_name(*path).find('.') == std::string::npos &&
      Is_file(*path + "." + chooser.default_extension)) {
    *path += "." + chooser.default_extension;
  }
  if (!Is_file(*path)) {
    Message_box(owner, chooser.title,
                Base_name(*path) + "\n\rFile not found.\n\rCheck the file name and try again.",
                Box_kind::WARNING);
    return false;
  }
  return true;
}

void On_ok(Window* dialog, Chooser_state* s) {
  std::string name = Get_dlg_item_text(dialog, ID_NAME);
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  while (!name.empty() && name.front() == ' ')
    name.erase(0, 1);
  if (name.empty()) {
    const intptr_t i = Selected(dialog, s);
    if (i < 0 || !Follow(dialog, s, i, &name))
      return;
  }
  std::string path = Join(s->folder, name);
  if (Is_folder(path)) {
    Go_to(dialog, s, path);
    return;
  }
  if (name.find_first_of("*?") != std::string::npos)
    return;
  if (!Accept(dialog, *s->chooser, s->save, &path))
    return;
  s->result = path;
  End_dialog(dialog, IDOK);
}

intptr_t Chooser_proc(Window* dialog, uint32_t msg, uintptr_t p, intptr_t q) {
  auto* s = reinterpret_cast<Chooser_state*>(window::Get_user_data(dialog));
  switch (msg) {
    case messages::WM_INITDIALOG: {
      s = reinterpret_cast<Chooser_state*>(q);
      window::Set_user_data(dialog, q);
      // Centred on the owner, or where the manager put it.
      if (Window* owner = window::Get_parent(dialog)) {
        const Rect main = window::Get_window_rect(window::Get_top_level(owner));
        const Rect d = window::Get_window_rect(dialog);
        window::Move_window(dialog, (main.left + main.right - d.Width()) / 2,
                            (main.top + main.bottom - d.Height()) / 2, d.Width(), d.Height());
      }
      Set_dlg_item_text(dialog, ID_FILTER, s->chooser->filter_name);
      for (const std::string& path : s->chooser->recent) {
        Combo_add(Get_dlg_item(dialog, ID_RECENT), Recent_entry(path));
      }
      Fill_list(dialog, s);
      window::Set_focus(Get_dlg_item(dialog, ID_NAME));
      return 0;
    }
    case messages::WM_SHOWWINDOW:
      if (p && s && !s->first_command.empty()) {
        const std::string command = std::move(s->first_command);
        s->first_command.clear();
        window::Active_backend()->Run_script(command);
      }
      return 0;
    case messages::WM_COMMAND: {
      if (!s)
        return 0;
      const uint32_t id = messages::Low_word(p);
      const uint32_t code = messages::High_word(p);
      if (id == static_cast<uint32_t>(IDOK)) {
        On_ok(dialog, s);
      } else if (id == static_cast<uint32_t>(IDCANCEL)) {
        s->result.clear();
        End_dialog(dialog, IDCANCEL);
      } else if (id == static_cast<uint32_t>(ID_LIST) && code == LBN_SELCHANGE) {
        const intptr_t i = Selected(dialog, s);
        if (i >= 0 && s->entries[static_cast<size_t>(i)].back() != '/' &&
            s->entries[static_cast<size_t>(i)] != PARENT_ENTRY) {
          Set_dlg_item_text(dialog, ID_NAME, s->entries[static_cast<size_t>(i)]);
        }
      } else if (id == static_cast<uint32_t>(ID_RECENT) && code == CBN_SELCHANGE) {
        Choose_recent(dialog, s);
      } else if (id == static_cast<uint32_t>(ID_LIST) && code == LBN_DBLCLK) {
        const intptr_t i = Selected(dialog, s);
        std::string name;
        if (i >= 0 && Follow(dialog, s, i, &name)) {
          Set_dlg_item_text(dialog, ID_NAME, name);
          On_ok(dialog, s);
        }
      }
      return 1;
    }
    default:
      return 0;
  }
}

bool Is_control_command(const std::string& answer) {
  static constexpr const char* commands[] = {"click", "down",  "up",       "move", "key",
                                             "char",  "close", "snapshot", "sync"};
  const std::string word = answer.substr(0, answer.find(' '));
  for (const char* c : commands) {
    if (word == c)
      return true;
  }
  return false;
}

std::string Choose(Window* owner, const File_chooser& chooser, bool save) {
  Chooser_state s;
  s.chooser = &chooser;
  s.save = save;
  s.folder = Start_folder(chooser);
  std::string answer;
  window::Backend* backend = window::Active_backend();
  const window::Chooser_script script =
      backend
          ? backend->Script_file_chooser({save, chooser.title, s.folder, chooser.recent}, &answer)
          : window::Chooser_script::SHOW;
  if (script == window::Chooser_script::CANCEL)
    return {};
  if (script == window::Chooser_script::ANSWER) {
    if (!Is_control_command(answer)) {
      if (answer.empty())
        return {};
      std::string path = Canonical(Join(s.folder, answer));
      return Accept(owner, chooser, save, &path) ? path : std::string();
    }
    s.first_command = answer;
  }
  // The recent files come right after the name field, on screen and for Tab.
  const int16_t dy = chooser.recent.empty() ? 0 : RECENT_ROW;
  Template_writer t(280, static_cast<int16_t>(190 + dy), chooser.title);
  t.Item(BUTTON_DEFAULT, 167, 172 + dy, 50, 14, IDOK, internal::BUTTON_ATOM,
         save ? "Save" : "Open");
  t.Item(PLAIN, 7, 6, 266, 10, ID_FOLDER, internal::STATIC_ATOM, "");
  t.Item(TAB_STOP, 7, 19, 266, 122, ID_LIST, internal::LIST_BOX_ATOM, "");
  t.Item(PLAIN, 7, 148, 45, 10, ID_NAME_LABEL, internal::STATIC_ATOM, "File name:");
  t.Item(TAB_STOP, 55, 146, 218, 12, ID_NAME, internal::EDIT_ATOM, "");
  if (dy != 0) {
    t.Item(PLAIN, 7, 164, 45, 10, ID_RECENT_LABEL, internal::STATIC_ATOM, "Recent:");
    t.Item(TAB_STOP, 55, 162, 218, 14 + RECENT_LIST_ROWS * 10, ID_RECENT, internal::COMBO_BOX_ATOM,
           "");
  }
  t.Item(PLAIN, 55, 160 + dy, 218, 10, ID_FILTER, internal::STATIC_ATOM, "");
  t.Item(BUTTON, 223, 172 + dy, 50, 14, IDCANCEL, internal::BUTTON_ATOM, "Cancel");
  const std::vector<uint8_t>& bytes = t.Bytes();
  const intptr_t r = Dialog_box_indirect(bytes.data(), bytes.size(), owner, Chooser_proc,
                                         reinterpret_cast<intptr_t>(&s));
  return r == IDOK ? s.result : std::string();
}

}  // namespace

bool Matches_patterns(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos)
      end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    while (!pattern.empty() && pattern.front() == ' ')
      pattern.erase(0, 1);
    while (!pattern.empty() && pattern.back() == ' ')
      pattern.pop_back();
    if (!pattern.empty() && Glob(pattern.c_str(), name.c_str()))
      return true;
    start = end + 1;
  }
  return false;
}

std::string Open_file_dialog(Window* owner, const File_chooser& chooser) {
  return Choose(owner, chooser, false);
}

std::string Save_file_dialog(Window* owner, const File_chooser& chooser) {
  return Choose(owner, chooser, true);
}

}  // namespace dialogs
