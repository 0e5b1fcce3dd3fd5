/*
 * Ties FLTK widgets to a TInstallModel, held by reference, so the model must outlive the window.
 * Static callbacks receive the form as user data, call the model and then Sync, which hides the
 * window once the model is closed and so ends Run's loop.
 */
#include "installer/install_form.h"

#include "platform/forms/forms.h"

#include <FL/Fl.H>

namespace veldor::installer {

namespace {

constexpr int kWidth = 337;
constexpr int kHeight = 151;

}  // namespace

TInstallForm::TInstallForm(TInstallModel& model)
    : Fl_Double_Window(kWidth, kHeight, "Install Veldor ODBC Driver"), model_(model) {
    // Widgets created before end() become children of this window, which deletes them; their order
    // is the tab order.
    CancelButton = new Fl_Button(56, 96, 90, 30, "Cancel");
    CancelButton->shortcut(FL_Escape);
    CancelButton->callback(OnCancel, this);
    OkButton = new Fl_Return_Button(192, 96, 90, 30, "OK");
    OkButton->callback(OnOk, this);
    // The caption stands on the left of the box.
    Uninstall = new Fl_Check_Button(200, 40, 20, 20, "Uninstall Driver");
    Uninstall->align(FL_ALIGN_LEFT);
    Uninstall->value(model_.GetUninstall() ? 1 : 0);
    end();
    callback(OnWindow, this);
    platform::ApplyFormFont(*this);
}

void TInstallForm::Run() {
    show();
    while (shown() && !model_.Closed()) Fl::wait();
    hide();
}

void TInstallForm::Sync() {
    if (model_.Closed()) hide();
}

void TInstallForm::OnCancel(Fl_Widget*, void* form) {
    auto* self = static_cast<TInstallForm*>(form);
    self->model_.CancelButtonClick();
    self->Sync();
}

void TInstallForm::OnOk(Fl_Widget*, void* form) {
    auto* self = static_cast<TInstallForm*>(form);
    // The box must reach the model first, since OkButtonClick chooses between installing and
    // removing by it.
    self->model_.SetUninstall(self->Uninstall->value() != 0);
    RunEventHandler([self] { self->model_.OkButtonClick(); }, platform::ShowMessage);
    self->Sync();
}

void TInstallForm::OnWindow(Fl_Widget*, void* form) {
    // The close box and Escape both end up here; Escape presses Cancel.
    auto* self = static_cast<TInstallForm*>(form);
    self->model_.CancelButtonClick();
    self->Sync();
}

}  // namespace veldor::installer
