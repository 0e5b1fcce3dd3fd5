/*
 * Builds the "Select Directory" window from FLTK widgets and turns clicks and keys into calls on a
 * TSelectDirModel, which holds all the state. FLTK callbacks are plain functions, so each gets the
 * form as its user pointer; the list and drive callbacks then redraw from the model. The buttons
 * only set the model's result, which Execute lets ShowModal read.
 */
#include "config/select_dir_form.h"

#include "platform/forms/forms.h"

#include <FL/Fl.H>

namespace veldor::config {

namespace {

constexpr int kWidth = 359;
constexpr int kHeight = 417;
constexpr int kIndentPerLevel = 2;

}  // namespace

TSelectDirForm::TSelectDirForm(TSelectDirModel& model)
    : Fl_Double_Window(kWidth, kHeight, "Select Directory"), model_(model) {
    DirListBox = new Fl_Hold_Browser(0, 0, kWidth, 277);
    DirListBox->callback(OnDirListBox, this);
    // The second click of a double click lands on a line that is already selected. Without
    // FL_WHEN_NOT_CHANGED it would raise no callback and the entry could not be opened.
    DirListBox->when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
    // Directory names go in as plain text: "@" would otherwise start a format code.
    DirListBox->format_char(0);
    CancelButton = new Fl_Button(85, 338, 70, 40, "Cancel");
    CancelButton->shortcut(FL_Escape);
    CancelButton->callback(OnCancel, this);
    OkButton = new Fl_Return_Button(197, 338, 70, 40, "OK");
    OkButton->callback(OnOk, this);
    DriveComboBox = new Fl_Choice(84, 288, 241, 21, "Select Drive");
    for (const std::string& drive : model_.DriveComboBox.Items())
        DriveComboBox->add(drive.c_str(), 0, nullptr, nullptr, FL_MENU_VALUE);
    DriveComboBox->value(model_.DriveComboBox.IndexOf(model_.DirListBox.GetDirectory()));
    DriveComboBox->callback(OnDrive, this);
    Dir = new Fl_Box(0, 312, kWidth, 21);
    Dir->hide();
    // Widgets created since the base constructor ran have become children of this window, which
    // deletes them with itself. From here on new widgets no longer join it.
    end();
    callback(OnWindow, this);
    platform::ApplyFormFont(*this);
    ShowDirectory();
}

// FormShow must come before the modal loop and FormClose after it, since the first records the
// working directory that the second puts back.
platform::TModalResult TSelectDirForm::Execute() {
    model_.FormShow();
    const auto result = platform::ShowModal(*this, [this] { return model_.GetModalResult(); });
    model_.FormClose();
    return result;
}

// Rebuilds the list from the model. Nesting is shown by leading spaces only: an entry at level 2
// gets four.
void TSelectDirForm::ShowDirectory() {
    DirListBox->clear();
    for (const auto& item : model_.DirListBox.Items()) {
        const std::string indent(static_cast<std::size_t>(item.level * kIndentPerLevel), ' ');
        DirListBox->add((indent + item.caption).c_str());
    }
    DirListBox->value(model_.DirListBox.CurrentIndex() + 1);
    // copy_label gives the widget its own copy; label() would keep a pointer into a string the
    // model changes later.
    Dir->copy_label(model_.GetDir().c_str());
}

void TSelectDirForm::OnDirListBox(Fl_Widget*, void* form) {
    auto* self = static_cast<TSelectDirForm*>(form);
    // A double click opens the entry, as in a file dialog.
    if (Fl::event_clicks() == 0 || self->DirListBox->value() == 0) return;
    self->model_.DirListBox.OpenItem(self->DirListBox->value() - 1);
    // Opening an entry replaces the lines under the pointer. Clearing the click count keeps a
    // quick further click from counting as part of this double click and opening an entry of the
    // new list.
    Fl::event_clicks(0);
    self->ShowDirectory();
}

void TSelectDirForm::OnDrive(Fl_Widget*, void* form) {
    auto* self = static_cast<TSelectDirForm*>(form);
    self->model_.DriveComboBoxChange(self->DriveComboBox->value());
    self->ShowDirectory();
}

void TSelectDirForm::OnCancel(Fl_Widget*, void* form) {
    static_cast<TSelectDirForm*>(form)->model_.CancelButtonClick();
}

void TSelectDirForm::OnOk(Fl_Widget*, void* form) {
    auto* self = static_cast<TSelectDirForm*>(form);
    self->model_.OkButtonClick();
    // OkButtonClick may have added a path delimiter, so the label is refreshed after it.
    self->Dir->copy_label(self->model_.GetDir().c_str());
}

void TSelectDirForm::OnWindow(Fl_Widget*, void* form) {
    auto* self = static_cast<TSelectDirForm*>(form);
    // Escape presses Cancel; the close box closes the form as cancelled.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        self->model_.CancelButtonClick();
    else
        self->hide();
}

// The model is declared before the form because the form holds a reference to it and must be
// destroyed first. The result is a copy of the model's string, so it outlives both.
std::optional<std::string> ChooseDirectory(int mode) {
    TSelectDirModel model(mode);
    TSelectDirForm form(model);
    if (form.Execute() != platform::mrOk) return std::nullopt;
    return model.GetDir();
}

}  // namespace veldor::config
