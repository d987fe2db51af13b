// SPDX-License-Identifier: MIT
#include "ui/course/views/course_page.h"

#include "ui/core/message_catalogue.h"
#include "ui/core/ui_layer.h"
#include "ui/course/course_page_model.h"
#include "ui/course/views/course_alarm_drawer.h"
#include "ui/course/views/sheet_view.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icons.h"
#include "ui/kit/overlay.h"
#include "ui/kit/retranslate.h"
#include "ui/kit/theme.h"
#include "ui/kit/toaster.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace brimbell {

namespace {

// Shows the timetable page: a toolbar above a stack that holds a loading page, an error page and
// the sheet. Clicks are passed to the model, and its signals come back as state changes, toasts or
// an import error dialog. syncState picks the visible page and sets the buttons from the model,
// then passes the model's state on to the alarm drawer, which is made when first wanted. The
// constructor builds the widgets and connects the signals before it starts the model, because the
// handlers use those widgets.
constexpr int spinnerPx = 28;

} // namespace

// The context and the cache are kept besides being given to the model, because the drawer made
// later needs them too. The cache is shared by reference and has to outlive the page. The model is
// a child of the page.
CoursePage::CoursePage(const EditorContext& context, LocalAlarmCache& cache, QWidget* parent)
    : QWidget(parent), context_(context), cache_(cache),
      model_(new CoursePageModel(context.layer.host(), context.layer.storage(), cache, context.requester,
                                 context.layer.bus(), context.layer.catalogue(), this)),
      chooser_(&CoursePage::systemFileChooser) {
    setObjectName(QStringLiteral("coursePage"));
    MessageCatalogue& cat = context_.layer.catalogue();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Creates the upload and export buttons, which syncState uses without a null test, so it has
    // to come before the first syncState.
    column->addWidget(buildToolbar());

    stack_ = new QStackedWidget;
    // Loading: a turning icon and its text.
    loadingPage_ = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingPage_);
    loadingLayout->addStretch(1);
    spinner_ = new QLabel;
    spinner_->setAlignment(Qt::AlignCenter);
    // Turning the square icon enlarges its pixmap, to about 40 pixels across for 28 at 45 degrees.
    // The fixed height keeps the text below from moving with it, and centring makes the icon turn
    // on the spot.
    spinner_->setFixedHeight(spinnerPx + 8);
    loadingLayout->addWidget(spinner_);
    loadingText_ = new QLabel;
    loadingText_->setObjectName(QStringLiteral("courseLoadingText"));
    loadingText_->setAlignment(Qt::AlignCenter);
    loadingText_->setStyleSheet(QStringLiteral("color: #808695;"));
    retranslateWith(cat, loadingText_,
                    [this, &cat] { loadingText_->setText(cat.t(QStringLiteral("正在加载模板..."))); });
    loadingLayout->addWidget(loadingText_);
    loadingLayout->addStretch(1);
    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(0.0);
    // A full turn ends in the position it began in, so the jump from 360 back to 0 at each loop is
    // not seen.
    turn_->setEndValue(360.0);
    turn_->setDuration(1000);
    // -1 loops until stop is called, which syncState does once loading is over.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The icon is fetched anew for each step with the current pixel ratio, so it stays sharp
        // if the window moves to another screen. Turning the upright icon by the full angle also
        // avoids the blur that would build up from turning the last result again.
        const QPixmap base = Icons::pixmap(QStringLiteral("refresh"), {spinnerPx, spinnerPx}, Theme::accent,
                                           devicePixelRatioF());
        spinner_->setPixmap(base.transformed(QTransform().rotate(v.toDouble()), Qt::SmoothTransformation));
    });
    // Gives the label an upright icon before the animation delivers its first value.
    spinner_->setPixmap(
        Icons::pixmap(QStringLiteral("refresh"), {spinnerPx, spinnerPx}, Theme::accent, devicePixelRatioF()));
    stack_->addWidget(loadingPage_);

    // Error: a warning icon, the text and "重新加载".
    errorPage_ = new QWidget;
    auto* errorLayout = new QVBoxLayout(errorPage_);
    errorLayout->addStretch(1);
    auto* warn = new QLabel;
    warn->setAlignment(Qt::AlignCenter);
    warn->setPixmap(Icons::pixmap(QStringLiteral("warning"), {32, 32}, Theme::warning, devicePixelRatioF()));
    errorLayout->addWidget(warn);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("courseErrorText"));
    // Keeps characters such as < in an error text from being read as markup.
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setStyleSheet(QStringLiteral("color: #515A6E; padding: 8px;"));
    errorLayout->addWidget(error_);
    reload_ = new QPushButton;
    reload_->setObjectName(QStringLiteral("courseReload"));
    reload_->setProperty("kitRole", QStringLiteral("primary"));
    reload_->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, reload_, [this, &cat] { reload_->setText(cat.t(QStringLiteral("重新加载"))); });
    connect(reload_, &QPushButton::clicked, this, [this] { model_->loadTemplate(); });
    auto* reloadRow = new QHBoxLayout;
    reloadRow->addStretch(1);
    reloadRow->addWidget(reload_);
    reloadRow->addStretch(1);
    errorLayout->addLayout(reloadRow);
    // Twice the stretch of the space above puts the content higher than the middle: 300 spare
    // pixels split into 100 above and 200 below.
    errorLayout->addStretch(2);
    stack_->addWidget(errorPage_);

    sheet_ = new SheetView(*model_, cat);
    stack_->addWidget(sheet_);
    column->addWidget(stack_, 1);

    // Both signals lead to the same full refresh, which reads everything from the model, so their
    // order does not matter.
    connect(model_, &CoursePageModel::stateChanged, this, [this] { syncState(); });
    connect(model_, &CoursePageModel::sheetChanged, this, [this] { syncState(); });
    connect(model_, &CoursePageModel::notice, this,
            [this](CoursePageModel::Notice kind, const QString& text) {
                if (kind == CoursePageModel::Notice::Success)
                    context_.toaster.success(text);
                else if (kind == CoursePageModel::Notice::Warning)
                    context_.toaster.warning(text);
                else
                    context_.toaster.error(text);
            });
    connect(model_, &CoursePageModel::importFailed, this, [this](const QString& m) { showImportError(m); });
    // Retranslate the error text with the language.
    retranslateWith(cat, error_, [this, &cat] { error_->setText(cat.t(model_->errorText())); });

    connect(model_, &CoursePageModel::sectionsChanged, this, [this] { syncDrawer(); });

    // Shows the model's state as it is before starting, so the page is right even if start emits
    // nothing at once.
    syncState();
    // Comes last, so that signals emitted while it runs find the slots connected and the widgets
    // built.
    model_->start();
}

// The drawer holds a reference to the model's list of course alarms. Deleting it here, while the
// model still exists, matters because the model is a child and is destroyed later, in the base
// class destructor. If the drawer was never made, the delete does nothing.
CoursePage::~CoursePage() {
    // The drawer lives on the window and goes with the page.
    delete drawer_;
}

// Makes the drawer on the first call and returns that same one afterwards, so callers use this
// instead of reading drawer_, which may still be null.
CourseAlarmDrawer* CoursePage::alarmDrawer() {
    if (!drawer_) {
        // The page is made before its view joins the window, so the drawer
        // waits until it is first wanted to find the window it covers.
        drawer_ = new CourseAlarmDrawer(Overlay::hostFor(this), context_, cache_, model_->courseAlarms());
        connect(drawer_, &CourseAlarmDrawer::resetRequested, this, [this] { onResetClicked(); });
        // Earlier syncDrawer calls had no drawer to update, so the new one is given the current
        // sections and flags here.
        syncDrawer();
    }
    return drawer_;
}

// Passes on all three values each time instead of tracking which one changed. Without a drawer
// nothing is stored, since alarmDrawer calls this again after making one.
void CoursePage::syncDrawer() {
    if (!drawer_)
        return;
    drawer_->setSections(model_->sections());
    drawer_->setUsingUserTemplate(model_->usingUserTemplate());
    drawer_->setLoading(model_->loading());
}

QWidget* CoursePage::buildToolbar() {
    MessageCatalogue& cat = context_.layer.catalogue();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("courseToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    auto* title = new QLabel;
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #17233D;"));
    retranslateWith(cat, title, [title, &cat] { title->setText(cat.t(QStringLiteral("课程表"))); });
    row->addWidget(title);
    alarms_ = new QPushButton;
    alarms_->setObjectName(QStringLiteral("courseAlarmSettings"));
    alarms_->setProperty("kitRole", QStringLiteral("text"));
    alarms_->setCursor(Qt::PointingHandCursor);
    alarms_->setIcon(Icons::icon(QStringLiteral("alarm"), Theme::accent));
    retranslateWith(cat, alarms_, [this, &cat] { alarms_->setText(cat.t(QStringLiteral("闹钟设置"))); });
    // The drawer is asked for at the click and not when the toolbar is built, because the page has
    // no window to cover at that time.
    connect(alarms_, &QPushButton::clicked, this, [this] { alarmDrawer()->showDrawer(); });
    row->addWidget(alarms_);
    row->addStretch(1);
    upload_ = new QPushButton;
    upload_->setObjectName(QStringLiteral("courseUpload"));
    upload_->setProperty("kitRole", QStringLiteral("primary"));
    upload_->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, upload_, [this, &cat] { upload_->setText(cat.t(QStringLiteral("上传课程表"))); });
    connect(upload_, &QPushButton::clicked, this, [this] { onUploadClicked(); });
    row->addWidget(upload_);
    export_ = new QPushButton;
    export_->setObjectName(QStringLiteral("courseExport"));
    export_->setCursor(Qt::PointingHandCursor);
    retranslateWith(cat, export_, [this, &cat] { export_->setText(cat.t(QStringLiteral("导出模板"))); });
    connect(export_, &QPushButton::clicked, this, [this] { onExportClicked(); });
    row->addWidget(export_);
    return bar;
}

// Reads the state from the visible page, not from the model, so it tells what the user sees. The
// sheet is the answer when neither of the other two pages is current.
QString CoursePage::shownState() const {
    if (stack_->currentWidget() == loadingPage_)
        return QStringLiteral("loading");
    if (stack_->currentWidget() == errorPage_)
        return QStringLiteral("error");
    return QStringLiteral("sheet");
}

// Loading wins over an error, and an error over the sheet: while a reload runs, an error text
// still held by the model does not show.
void CoursePage::syncState() {
    const CoursePageModel& m = *model_;
    if (m.loading()) {
        stack_->setCurrentWidget(loadingPage_);
        if (turn_->state() != QAbstractAnimation::Running)
            turn_->start();
    } else {
        turn_->stop();
        if (!m.errorText().isEmpty()) {
            // The model keeps the error as a catalogue key, so it is translated on the way to the
            // label, here and again when the language changes.
            error_->setText(context_.layer.catalogue().t(m.errorText()));
            stack_->setCurrentWidget(errorPage_);
        } else {
            stack_->setCurrentWidget(sheet_);
        }
    }
    // Busy buttons show a turning-arrow icon and take no clicks.
    const QIcon busy = Icons::icon(QStringLiteral("refresh"), Qt::white);
    // Upload is blocked during a load as well as during an import, but the busy icon stands for
    // the import alone. An empty QIcon removes it afterwards.
    upload_->setEnabled(!m.loading() && !m.importing());
    upload_->setIcon(m.importing() ? busy : QIcon());
    // canExport decides whether there is something to export; a running export blocks a second
    // click.
    export_->setEnabled(m.canExport() && !m.exporting());
    export_->setIcon(m.exporting() ? Icons::icon(QStringLiteral("refresh"), Theme::textSecondary) : QIcon());
    // The drawer shows the loading flag too, so it is refreshed with each change of state.
    syncDrawer();
}

void CoursePage::reloadSectionAlarms() {
    model_->reloadSectionAlarms();
}

// The chooser a page starts with. It is held in chooser_ as a function, so another one with the
// same signature can take its place.
void CoursePage::systemFileChooser(QWidget* parent, std::function<void(const QString& path)> chosen) {
    // A fresh dialog each time, so choosing the same file again is a new choice.
    auto* dialog = new QFileDialog(parent);
    // Nothing here keeps a pointer to the dialog, so it deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Excel (*.xlsx)"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen](const QString& path) { chosen(path); });
    // open returns at once and the path arrives later through the callback. Cancelling does not
    // emit fileSelected, so chosen is not called then.
    dialog->open();
}

// Asks the model again although the button is disabled while loading or importing, and does
// nothing when no chooser is set.
void CoursePage::onUploadClicked() {
    if (!model_->canUpload() || !chooser_)
        return;
    // The choice can come long after this call, when the page may be gone, so the callback tests
    // self. An empty path counts as no choice.
    QPointer<CoursePage> self(this);
    chooser_(this, [self](const QString& path) {
        if (self && !path.isEmpty())
            self->model_->importFile(path);
    });
}

void CoursePage::onExportClicked() {
    model_->exportTemplate();
}

// Returns while an earlier question is still open, so repeated requests do not stack dialogs.
void CoursePage::onResetClicked() {
    if (resetDialog_ && resetDialog_->isOpen())
        return;
    QPointer<CoursePage> self(this);
    // The question sits on the drawer's panel when the drawer is open, since the request comes
    // from there, and otherwise on the window. The cast gives both branches of the choice one
    // type. The reset itself runs from the callback and not from this call.
    resetDialog_ = Dialog::confirm(
        drawer_ && drawer_->isOpen() ? static_cast<QWidget*>(drawer_->panel()) : Overlay::hostFor(this),
        context_.layer.catalogue(), QStringLiteral("重置模板"),
        QStringLiteral("重置后将删除已上传的课程表，恢复内置默认模板，确定继续吗？"), [self] {
            if (self)
                self->model_->resetTemplate();
        });
}

// Closes the previous import error first, so a second failed import replaces the message instead
// of covering it.
void CoursePage::showImportError(const QString& message) {
    if (importError_)
        importError_->closeDialog();
    // The message is shown as plain text: a file name or cell text holding
    // markup characters shows them as they are.
    auto* dialog = new Dialog(Overlay::hostFor(this), context_.layer.catalogue());
    dialog->setObjectName(QStringLiteral("courseImportError"));
    dialog->setIconName(QStringLiteral("error"), Theme::error);
    dialog->setTitleKey(QStringLiteral("导入失败"));
    dialog->setText(message);
    dialog->addButton(QStringLiteral("确定"), Dialog::ButtonRole::Primary);
    // The dialog is made for this one message and goes away when closed, so each failure builds a
    // new one.
    dialog->setDeleteOnClose(true);
    importError_ = dialog;
    dialog->openDialog();
}

} // namespace brimbell
