/*
 * Shows this driver's data sources in an FLTK window and lets a TSelectDSNModel store the chosen
 * name in the caller's buffer. Execute loads the model, fills the list from it and then runs the
 * modal loop until the model has a result or the window is hidden.
 */
#include "config/select_dsn_form.h"

#include "platform/forms/forms.h"

#include <FL/Fl.H>

namespace veldor::config {

namespace {

constexpr int kWidth = 296;
constexpr int kHeight = 291;

}  // namespace

TSelectDSNForm::TSelectDSNForm(TSelectDSNModel& model)
    : Fl_Double_Window(kWidth, kHeight, "Select DSN"), model_(model) {
    List = new Fl_Hold_Browser(0, 0, kWidth, 213);
    CancelButton = new Fl_Button(56, 224, 75, 25, "Cancel");
    CancelButton->shortcut(FL_Escape);
    CancelButton->callback(OnCancel, this);
    OkButton = new Fl_Return_Button(156, 224, 75, 25, "OK");
    OkButton->callback(OnOk, this);
    end();
    callback(OnWindow, this);
    platform::ApplyFormFont(*this);
}

// FormShow loads the names that FillList copies, so the order matters.
platform::TModalResult TSelectDSNForm::Execute() {
    model_.FormShow();
    FillList();
    return platform::ShowModal(*this, [this] { return model_.GetModalResult(); });
}

void TSelectDSNForm::FillList() {
    List->clear();
    // Names go in as plain text: "@" would otherwise start a format code.
    List->format_char(0);
    for (const std::string& name : model_.List) List->add(name.c_str());
}

void TSelectDSNForm::OnCancel(Fl_Widget*, void* form) {
    static_cast<TSelectDSNForm*>(form)->model_.CancelButtonClick();
}

void TSelectDSNForm::OnOk(Fl_Widget*, void* form) {
    auto* self = static_cast<TSelectDSNForm*>(form);
    // Browser lines count from 1 and value() is 0 with no selection, which becomes -1, an index
    // the model refuses.
    self->model_.ItemIndex = self->List->value() - 1;
    // When the model refuses the index its result stays unset, so after the message the user can
    // select a name and press OK again.
    try {
        self->model_.OkButtonClick();
    } catch (const EListError& error) {
        platform::ShowMessage(error.what());
    }
}

void TSelectDSNForm::OnWindow(Fl_Widget*, void* form) {
    auto* self = static_cast<TSelectDSNForm*>(form);
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        self->model_.CancelButtonClick();
    else
        self->hide();
}

platform::TModalResult SelectDataSource(char* buffer, std::size_t bufferSize,
                                        const void* environment) {
    // Checked before any window is built, so a process without a display gets an answer equal to a
    // cancel and the buffer stays untouched.
    if (!platform::DisplayAvailable()) return platform::mrCancel;
    TSelectDSNModel model(buffer, bufferSize, environment);
    TSelectDSNForm form(model);
    return form.Execute();
}

}  // namespace veldor::config
