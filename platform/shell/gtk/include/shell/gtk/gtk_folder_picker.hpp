// Folder panels through GtkFileChooserNative (the desktop portal's panel
// where there is one, GTK's own elsewhere).
#pragma once

#include "shell/folder_dialog.hpp"

namespace shell::gtk {

class GtkFolderPicker final : public FolderPicker {
public:
    void pick_folder(FolderDialogSettings settings, FolderAnswer answer) override;
};

}  // namespace shell::gtk
