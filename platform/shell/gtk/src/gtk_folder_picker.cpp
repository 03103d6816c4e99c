/*
 * Shows a native folder chooser and delivers its outcome to a callback once. pick_folder puts the
 * chooser and the callback in a heap OpenPanel, connects it to the response signal and shows the
 * dialog without waiting. on_response moves the callback out, destroys the dialog, drops the
 * chooser's reference and the panel, and only then calls the callback with the chosen entry or
 * none.
 */
#include "shell/gtk/gtk_folder_picker.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {
namespace {

struct OpenPanel {
    GtkFileChooserNative* chooser;
    FolderAnswer answer;
};

// A file with a local path is given by that path, one without it by its URI, and no file gives
// none.
std::optional<PickedEntry> chosen_entry(GtkFileChooser* chooser) {
    auto file = adopt(gtk_file_chooser_get_file(chooser));
    if (!file) return std::nullopt;
    if (GCharPtr path(g_file_get_path(file.get())); path) {
        return PickedEntry::from_path(path.get());
    }
    GCharPtr uri(g_file_get_uri(file.get()));
    if (!uri) return std::nullopt;
    return PickedEntry::from_uri(uri.get());
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* panel = static_cast<OpenPanel*>(data);
    // The chooser reports a file even after a cancel, and Escape answers
    // DELETE_EVENT: only an accept is a choice.
    std::optional<PickedEntry> outcome;
    if (response == GTK_RESPONSE_ACCEPT) outcome = chosen_entry(GTK_FILE_CHOOSER(dialog));
    auto answer = std::move(panel->answer);
    gtk_native_dialog_destroy(dialog);
    g_object_unref(panel->chooser);
    delete panel;
    // The callback is called last, after every resource of this panel is freed, so it may safely
    // open a new picker.
    answer(std::move(outcome));
}

}  // namespace

void GtkFolderPicker::pick_folder(FolderDialogSettings settings, FolderAnswer answer) {
    const char* title = settings.title ? settings.title->c_str() : nullptr;
    auto* chooser = gtk_file_chooser_native_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                nullptr, nullptr);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), settings.can_create_directories);
    if (settings.directory) {
        auto folder = adopt(g_file_new_for_path(settings.directory->c_str()));
        // A start folder that is gone is no reason to show no panel.
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.get(), nullptr);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The panel holds the chooser's reference from its creation until on_response drops it.
    auto* panel = new OpenPanel{chooser, std::move(answer)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), panel);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace shell::gtk
