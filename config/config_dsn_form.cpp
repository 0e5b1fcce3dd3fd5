/*
 * Lays out the data-source dialog with FLTK widgets and ties it to a TConfigDSNModel, which holds
 * the texts and the outcome. The browse, Cancel and O.K. callbacks copy the edit boxes into the
 * model before calling it, and browse then copies the model's texts back. ConfigureWithDialog runs
 * the sequence: build the model, show the form over it, then let the model save.
 */
#include "config/config_dsn_form.h"

#include "config/dsn_attributes.h"
#include "config/select_dir_form.h"
#include "platform/forms/forms.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>

namespace veldor::config {

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 218;
constexpr int kEditHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kBrowseSize = 21;
// The directory picker opened by the browse button gives the directory
// without a trailing delimiter.
constexpr int kBrowseMode = 0;

// The browse button's picture: a small folder.
// clang-format off
const char* const kFolderPicture[] = {
    "14 11 3 1",
    "  c None",
    ". c #000000",
    "+ c #FFFF80",
    "  .....       ",
    " .+++++.      ",
    ".++++++...... ",
    ".+++++++++++. ",
    ".+++++++++++. ",
    ".+++++++++++. ",
    ".+++++++++++. ",
    ".+++++++++++. ",
    ".+++++++++++. ",
    "............. ",
    "              ",
};
// clang-format on

}  // namespace

TConfigDSNForm::TConfigDSNForm(TConfigDSNModel& model)
    : Fl_Double_Window(kWidth, kHeight, "Configure VELDOR DSN"), model_(model) {
    // FLTK moves the focus through a window's children in the order they were added, so the order
    // of these calls is the tab order. That is why Timeout is created after the O.K. button.
    DSNName = AddEdit(88, 8, 237, "Name");
    DataPathName = AddEdit(88, 44, 237, "Data Path");
    DataPathIndexButton = new Fl_Button(324, 44, kBrowseSize, kBrowseSize);
    // The button keeps only a pointer to its image, so the pixmap is static and outlives every
    // form that shows it.
    static Fl_Pixmap folder(kFolderPicture);
    DataPathIndexButton->image(folder);
    DataPathIndexButton->callback(OnBrowse, this);
    IP = AddEdit(88, 112, 125, "IP Address");
    Port = AddEdit(268, 112, 57, "Port");
    CancelButton = AddButton(360, 8, "Cancel", OnCancel);
    OkButton = AddButton(360, 52, "&O.K.", OnOk);
    Timeout = AddEdit(88, 144, 57, "Timeout (secs)");
    HelpButton = AddButton(360, 96, "&Help", OnHelp);
    Note = new Fl_Box(16, 84, 320, 20, "NOTE: Leave IP Address blank if database is local");
    Note->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    end();
    callback(OnWindow, this);
    platform::ApplyFormFont(*this);
    // This has to wait until all five edit boxes exist, because it fills each of them from the
    // model.
    WriteControls();
}

Fl_Input* TConfigDSNForm::AddEdit(int x, int y, int width, const char* caption) {
    auto* edit = new Fl_Input(x, y, width, kEditHeight, caption);
    edit->maximum_size(static_cast<int>(kMaxSettingLength));
    return edit;
}

Fl_Button* TConfigDSNForm::AddButton(int x, int y, const char* caption, Fl_Callback* onClick) {
    auto* button = new Fl_Button(x, y, kButtonWidth, kButtonHeight, caption);
    button->callback(onClick, this);
    return button;
}

platform::TModalResult TConfigDSNForm::Execute() {
    // The lambda asks the model on each call, so a result set by a button callback while the
    // dialog is up is seen.
    return platform::ShowModal(*this, [this] { return model_.GetModalResult(); });
}

void TConfigDSNForm::ReadControls() {
    auto& texts = model_.Controls;
    texts.DSNName = DSNName->value();
    texts.DataPathName = DataPathName->value();
    texts.IP = IP->value();
    texts.Port = Port->value();
    texts.Timeout = Timeout->value();
}

void TConfigDSNForm::WriteControls() {
    const auto& texts = model_.Controls;
    DSNName->value(texts.DSNName.c_str());
    DataPathName->value(texts.DataPathName.c_str());
    IP->value(texts.IP.c_str());
    Port->value(texts.Port.c_str());
    Timeout->value(texts.Timeout.c_str());
}

void TConfigDSNForm::OnBrowse(Fl_Widget*, void* form) {
    auto* self = static_cast<TConfigDSNForm*>(form);
    // WriteControls overwrites all five boxes, so the typed texts must reach the model first.
    // Otherwise a port just changed from 9000 to 9100 would jump back to 9000 after browsing.
    self->ReadControls();
    self->model_.DataPathIndexButtonClick([] { return ChooseDirectory(kBrowseMode); });
    self->WriteControls();
}

void TConfigDSNForm::OnCancel(Fl_Widget*, void* form) {
    auto* self = static_cast<TConfigDSNForm*>(form);
    self->ReadControls();
    self->model_.CancelButtonClick();
}

void TConfigDSNForm::OnOk(Fl_Widget*, void* form) {
    auto* self = static_cast<TConfigDSNForm*>(form);
    // OkButtonClick takes its snapshot from Controls, so reading the boxes afterwards would save
    // outdated texts.
    self->ReadControls();
    self->model_.OkButtonClick();
}

void TConfigDSNForm::OnHelp(Fl_Widget*, void* form) {
    static_cast<TConfigDSNForm*>(form)->model_.HelpButtonClick();
}

void TConfigDSNForm::OnWindow(Fl_Widget*, void* form) {
    // Escape does not close this dialog; the close box does, as a cancel.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    // The model is not told, so its result stays mrNone and Save writes nothing.
    static_cast<TConfigDSNForm*>(form)->hide();
}

bool ConfigureWithDialog(int request, const char* attributes) {
    // The form keeps a reference to the model, so the model is declared first and destroyed last.
    // Exceptions from its constructor or from Save pass to the caller.
    TConfigDSNModel model(request, attributes);
    TConfigDSNForm form(model);
    form.Execute();
    return model.Save();
}

}  // namespace veldor::config
