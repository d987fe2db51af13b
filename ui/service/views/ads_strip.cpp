// SPDX-License-Identifier: MIT
#include "ui/service/views/ads_strip.h"

#include "ui/core/host_client.h"
#include "ui/kit/carousel.h"
#include "ui/service/endpoints.h"
#include "ui/service/requester.h"
#include "ui/service/views/ad_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

// Qt's own setter of the context that Qt::AA_ShareOpenGLContexts makes at
// start (QtWebEngine declares it the same way); exported by QtGui.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace brimbell {

namespace {
// The web engine wants the shared OpenGL context that the attribute would
// have made before the application object (and dereferences it without a
// check). Made here, it costs its time and memory only when there are pages.
void ensureSharedGlContext() {
    if (QOpenGLContext::globalShareContext() || !qApp)
        return;
    auto* context = new QOpenGLContext(qApp);
    // Even one that could not be made is there to be asked: the engine then
    // draws without OpenGL.
    if (!context->create())
        qWarning().noquote() << "[ads] no OpenGL context for the web pages; they draw without";
    qt_gl_set_global_share_context(context);
}
} // namespace

AdsStrip::AdsStrip(Requester& requester, HostClient& host, Clock& clock, QWidget* parent)
    : AdsStrip(
          requester, host, clock, [] { return pluginPages(); }, parent) {}

AdsStrip::AdsStrip(Requester& requester, HostClient& host, Clock& clock, PagesSource pages, QWidget* parent)
    : QWidget(parent), host_(host), clock_(clock), pages_(std::move(pages)) {
    setObjectName(QStringLiteral("adsStrip"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedHeight(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();

    QPointer<AdsStrip> self(this);
    requester.post(Endpoints::adQuery, QJsonObject(), [self](const QJsonObject& body) {
        if (!self)
            return;
        // An answer of the wrong shape leaves the strip as it was: empty.
        if (const auto parsed = AdSettings::fromJson(body.value(QLatin1String("data"))))
            self->apply(*parsed);
        Q_EMIT self->settingsApplied();
    });
}

AdPages* AdsStrip::pluginPages(const QString& dir) {
    const QString folder =
        dir.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1String("/../lib/brimbell") : dir;
    ensureSharedGlContext();
    // The same file gives the same instance: the loader keeps it for the process.
    QPluginLoader loader(QDir(folder).absoluteFilePath(QStringLiteral(BRIMBELL_AD_PAGES_PLUGIN)));
    auto* pages = qobject_cast<AdPages*>(loader.instance());
    if (!pages)
        qWarning().noquote() << "[ads] no web pages, the strip stays empty:" << loader.errorString();
    return pages;
}

AdsStrip::~AdsStrip() {
    // The pages must be gone before their profile.
    delete carousel_;
    carousel_ = nullptr;
    delete profile_;
}

int AdsStrip::pageCount() const {
    return carousel_ ? carousel_->count() : 0;
}

QSize AdsStrip::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), settings_.isEmpty() ? 0 : settings_.height);
}

void AdsStrip::apply(const AdSettings& settings) {
    settings_ = settings;
    if (settings_.isEmpty())
        return;
    showWhenOnScreen();
}

// The web engine takes a while to load; the window comes first.
void AdsStrip::showWhenOnScreen() {
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    if (top->isVisible() && handle && handle->isExposed()) {
        QTimer::singleShot(0, this, &AdsStrip::buildPages);
        return;
    }
    if (top->isVisible() && handle) {
        awaited_ = handle;
        handle->installEventFilter(this);
        return;
    }
    awaitingShow_ = true;
    top->installEventFilter(this);
}

bool AdsStrip::eventFilter(QObject* watched, QEvent* event) {
    if (awaitingShow_ && watched == window() && event->type() == QEvent::Show) {
        awaitingShow_ = false;
        watched->removeEventFilter(this);
        // The platform window exists once shown; wait for it to be exposed.
        QTimer::singleShot(0, this, &AdsStrip::showWhenOnScreen);
    } else if (awaited_ && watched == awaited_ && event->type() == QEvent::Expose && awaited_->isExposed()) {
        awaited_->removeEventFilter(this);
        awaited_ = nullptr;
        QTimer::singleShot(0, this, &AdsStrip::buildPages);
    }
    return QWidget::eventFilter(watched, event);
}

void AdsStrip::buildPages() {
    if (carousel_)
        return;
    AdPages* pages = pages_ ? pages_() : nullptr;
    if (!pages)
        return;
    profile_ = pages->createProfile(nullptr);
    if (!profile_)
        return;
    carousel_ = new Carousel(clock_, this);
    carousel_->setFixedHeight(settings_.height);
    const bool several = settings_.urls.size() > 1;
    carousel_->setDots(several ? Carousel::Dots::Inside : Carousel::Dots::None);

    QPointer<AdsStrip> self(this);
    const auto openExternal = [self](const QUrl& url) {
        if (self)
            self->host_.invoke(QStringLiteral("open_external_url"),
                               QJsonObject{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
    };
    for (const QUrl& url : std::as_const(settings_.urls)) {
        if (QWidget* view = pages->createView(profile_, url, settings_.height, openExternal))
            carousel_->addSlide(view);
    }
    carousel_->setAutoplayInterval(several ? settings_.intervalMs() : 0);
    layout()->addWidget(carousel_);
    setFixedHeight(settings_.height);
    show();
    Q_EMIT pagesShown();
}

} // namespace brimbell
