/*
 * Builds the update card's text and widgets and keeps them in step with a DesktopUpdates
 * controller. The free functions turn a progress value, a restart countdown or a forced date into
 * the French lines the card shows. DesktopUpdateCard creates all its child widgets once. rebuild
 * then runs at construction and on each changed signal from the controller. It shows either the
 * progress section or the offer section, and it hides the whole card when there is no controller
 * or no release. DesktopUpdateScope stores a controller that descendant widgets find by walking up
 * their parent chain.
 */
#include "desktop_update_card.h"

#include "desktop_updates.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

QString desktopUpdateProgressLine(std::optional<double> progress, std::optional<int> restartCountdown)
{
    // A countdown wins over progress. The word takes a plural "s" for every count except 1, so 0
    // and 2 are plural.
    if (restartCountdown) {
        const int n = *restartCountdown;
        return QStringLiteral("Redémarrage dans %1 seconde%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    }
    if (!progress)
        return QStringLiteral("Installation de la mise à jour…");
    // Rounded down; the small margin keeps 0.29 at 29 despite binary fractions.
    const double percent = std::floor(qBound(0.0, *progress, 1.0) * 100.0 + 1e-9);
    return QStringLiteral("%1 %").arg(int(percent));
}

QString formatUpdateSchedule(const QDateTime &wall)
{
    const QDate d = wall.date();
    const QTime t = wall.time();
    // Day, month and time fields are zero-padded to two digits; the year is written as it is.
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(d.day()) + u'/' + two(d.month()) + u'/' + QString::number(d.year()) + QStringLiteral(" à ")
           + two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
}

QString desktopUpdateForcedText(const QDateTime &wall)
{
    // Shows the wall-clock fields as they were written, not a converted instant.
    return QStringLiteral("Une mise à jour importante aura lieu le ") + formatUpdateSchedule(wall)
           + QStringLiteral(" et s’installera automatiquement.");
}

DesktopUpdateCard::DesktopUpdateCard(DesktopUpdates *controller, bool dashboardCard, QWidget *parent)
    : QFrame(parent)
    , m_controller(controller)
{
    // The theme's card surface.
    setObjectName(QStringLiteral("qvtCard"));
    // A dynamic property that style sheet selectors can match.
    setProperty("qvtCardKind", QStringLiteral("desktopUpdate"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_progressBox = new QWidget(this);
    auto *progressColumn = new QVBoxLayout(m_progressBox);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(8);
    m_bar = new QProgressBar(m_progressBox);
    m_bar->setObjectName(QStringLiteral("qvtDesktopUpdateProgress"));
    m_bar->setTextVisible(false);
    m_line = new QLabel(m_progressBox);
    m_line->setObjectName(QStringLiteral("qvtDesktopUpdateLine"));
    progressColumn->addWidget(m_bar);
    progressColumn->addWidget(m_line);
    column->addWidget(m_progressBox);

    m_offerBox = new QWidget(this);
    auto *row = new QHBoxLayout(m_offerBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_offer = new QLabel(m_offerBox);
    m_offer->setObjectName(QStringLiteral("qvtDesktopUpdateOffer"));
    m_offer->setWordWrap(true);
    m_install = new QPushButton(QStringLiteral("Installer"), m_offerBox);
    m_install->setObjectName(QStringLiteral("qvtDesktopUpdateInstall"));
    m_install->setProperty("qvtVariant", QStringLiteral("filled"));
    row->addWidget(m_offer, 1);
    row->addWidget(m_install);
    column->addWidget(m_offerBox);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("qvtDesktopUpdateError"));
    m_error->setProperty("qvtTone", QStringLiteral("error"));
    m_error->setWordWrap(true);
    // Applied now and again on each theme change, because the palette and the style sheet both
    // hold a fixed colour.
    applyErrorColour();
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, [this] { applyErrorColour(); });
    column->addSpacing(8);
    column->addWidget(m_error);

    connect(m_install, &QPushButton::clicked, this, [this] {
        // m_controller is a QPointer, so this check also covers a controller that has been
        // destroyed.
        if (m_controller)
            m_controller->installManually();
    });
    if (controller) {
        connect(controller, &DesktopUpdates::changed, this, &DesktopUpdateCard::rebuild);
        if (dashboardCard)
            controller->setDashboardCard(this);
    }
    // Sets the initial state before any changed signal arrives.
    rebuild();
}

void DesktopUpdateCard::applyErrorColour()
{
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, qvtThemeAt(this).danger);
    m_error->setPalette(errorPalette);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(qvtThemeAt(this).danger.name()));
}

void DesktopUpdateCard::rebuild()
{
    DesktopUpdates *c = m_controller;
    // Hidden when the controller is gone or there is no release.
    if (!c || !c->release()) {
        setVisible(false); // no release: no card at all
        return;
    }
    const DesktopRelease release = *c->release();
    // Exactly one of the two sections is visible at a time.
    m_progressBox->setVisible(c->installing());
    m_offerBox->setVisible(!c->installing());
    if (c->installing()) {
        const std::optional<double> progress = c->progress();
        if (progress) {
            m_bar->setRange(0, 1000);
            // The range 0–1000 gives steps of a tenth of a percent. Example: 0.4567 gives 456.
            m_bar->setValue(int(qBound(0.0, *progress, 1.0) * 1000));
        } else {
            // A range of 0 to 0 makes the bar show activity without a value.
            m_bar->setRange(0, 0); // running without a value
        }
        m_line->setText(desktopUpdateProgressLine(progress, c->restartCountdown()));
        // The accessible name is empty while the countdown runs and fixed otherwise.
        m_line->setAccessibleName(c->restartCountdown() ? QString()
                                                        : QStringLiteral("Progression de la mise à jour"));
        // The controller's error is hidden while an installation runs.
        m_error->setVisible(false);
    } else {
        if (release.forceInstallAtWall) {
            m_offer->setText(desktopUpdateForcedText(*release.forceInstallAtWall));
            // A forced date replaces the offer and hides "Installer".
            m_install->setVisible(false);
        } else {
            m_offer->setText(QStringLiteral("Une nouvelle mise à jour est disponible."));
            m_install->setVisible(true);
        }
        m_error->setVisible(c->error().has_value());
        // The text is cleared when there is no error.
        m_error->setText(c->error().value_or(QString()));
    }
    setVisible(true);
}

// --- scope ----------------------------------------------------------------------------

DesktopUpdateScope::DesktopUpdateScope(DesktopUpdates *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("qvtDesktopUpdateScope"));
}

void DesktopUpdateScope::setController(DesktopUpdates *controller)
{
    // Setting the same controller again emits nothing.
    if (controller == m_controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged(controller);
}

DesktopUpdateScope *DesktopUpdateScope::scopeOf(const QWidget *widget)
{
    // The search starts at the widget itself, so a scope finds itself.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<const DesktopUpdateScope *>(w))
            return const_cast<DesktopUpdateScope *>(scope);
    }
    return nullptr;
}

DesktopUpdates *DesktopUpdateScope::maybeOf(const QWidget *widget)
{
    DesktopUpdateScope *scope = scopeOf(widget);
    return scope ? scope->controller() : nullptr;
}
