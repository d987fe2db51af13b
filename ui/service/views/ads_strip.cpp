// SPDX-License-Identifier: MIT
#include "ui/service/views/ads_strip.h"

#include "ui/core/host_client.h"
#include "ui/kit/carousel.h"
#include "ui/service/endpoints.h"
#include "ui/service/requester.h"
#include "ui/service/views/ad_page.h"

#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace brimbell {

AdsStrip::AdsStrip(Requester& requester, HostClient& host, Clock& clock, QWidget* parent)
    : QWidget(parent), host_(host), clock_(clock) {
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
    profile_ = AdPage::createProfile(nullptr);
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
        auto* view = new QWebEngineView;
        view->setPage(new AdPage(profile_, openExternal, view));
        view->setContextMenuPolicy(Qt::NoContextMenu);
        view->setFixedHeight(settings_.height);
        carousel_->addSlide(view);
        view->load(url);
    }
    carousel_->setAutoplayInterval(several ? settings_.intervalMs() : 0);
    layout()->addWidget(carousel_);
    setFixedHeight(settings_.height);
    show();
}

} // namespace brimbell
