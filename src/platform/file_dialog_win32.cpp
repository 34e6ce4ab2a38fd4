// File dialogs on Windows: the common item dialog (IFileOpenDialog and
// IFileSaveDialog), on the calling thread in a single-threaded apartment.
#include "platform/file_dialog.h"

#include <windows.h>
#include <shobjidl.h>

#include "platform/win32_text.h"

namespace {
// Owns one COM reference and releases it at the end of the scope. The arrow does not test for
// null, so it may be used only after the call that fills `p` has succeeded. Do not copy a holder:
// both copies would release the same reference.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

// COM for the dialog's thread; undone only when this call set it up.
struct Apartment {
  // S_FALSE, for a thread already in such an apartment, also counts as success and needs its own
  // CoUninitialize. A thread in another mode gives a failure code, and then there is nothing to
  // undo.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~Apartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// The shell allocates the path with the COM allocator, so it is converted first and then given
// back with CoTaskMemFree. An item without a file system path gives nothing.
std::optional<std::string> item_path(IShellItem* item) {
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string out = wide_to_utf8(path);
  CoTaskMemFree(path);
  return out;
}

class CommonItemDialog final : public FileDialog {
 public:
  std::optional<std::string> open_file(const std::string& title,
                                       const std::optional<FileDialogFilter>& filter) override {
    // Declared before the COM holders so that it is destroyed after them: interfaces must be
    // released while COM is still initialized.
    Apartment apartment;
    Com<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
      return std::nullopt;
    const std::wstring caption = utf8_to_wide(title);
    dialog->SetTitle(caption.c_str());
    std::wstring name, spec;
    if (filter) {
      name = utf8_to_wide(filter->name);
      // Extensions "jpg" and "png" become "*.jpg;*.png", the semicolon-separated form the dialog
      // expects.
      for (const std::string& ext : filter->extensions) spec += (spec.empty() ? L"*." : L";*.") + utf8_to_wide(ext);
      const COMDLG_FILTERSPEC types[] = {{name.c_str(), spec.c_str()}};
      dialog->SetFileTypes(1, types);
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The new flags are added to the dialog's defaults. FOS_FORCEFILESYSTEM limits the choice to
    // items that have the path item_path asks for.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
    // Cancelling comes back as an error code, so it ends here just like a real failure.
    if (dialog->Show(nullptr) != S_OK) return std::nullopt;
    Com<IShellItem> item;
    if (FAILED(dialog->GetResult(&item.p))) return std::nullopt;
    return item_path(item.p);
  }

  std::vector<std::string> open_files(const std::string& title) override {
    Apartment apartment;
    std::vector<std::string> paths;
    Com<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
      return paths;
    const std::wstring caption = utf8_to_wide(title);
    dialog->SetTitle(caption.c_str());
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT);
    if (dialog->Show(nullptr) != S_OK) return paths;
    Com<IShellItemArray> items;
    if (FAILED(dialog->GetResults(&items.p))) return paths;
    DWORD count = 0;
    // The count starts at zero, so a failed call leaves the result empty.
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      // A fresh holder each round releases the item before the next; an item without a path is
      // skipped and the others are kept.
      Com<IShellItem> item;
      if (SUCCEEDED(items->GetItemAt(i, &item.p)))
        if (auto path = item_path(item.p)) paths.push_back(std::move(*path));
    }
    return paths;
  }

  std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name) override {
    Apartment apartment;
    Com<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
      return std::nullopt;
    const std::wstring caption = utf8_to_wide(title);
    dialog->SetTitle(caption.c_str());
    const std::wstring name = utf8_to_wide(proposed_name);
    dialog->SetFileName(name.c_str());
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The dialog itself asks before an existing file is chosen, so the question comes before the
    // path is returned.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT);
    if (dialog->Show(nullptr) != S_OK) return std::nullopt;
    Com<IShellItem> item;
    if (FAILED(dialog->GetResult(&item.p))) return std::nullopt;
    return item_path(item.p);
  }
};
}  // namespace

std::unique_ptr<FileDialog> make_system_file_dialog() { return std::make_unique<CommonItemDialog>(); }
