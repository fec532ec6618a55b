#pragma once

// Controls of the settings pages and printer dialogs. Most take their colours
// from the theme in force (qvtThemeAt), so they follow light and dark.

#include "client/preparation_zones.h"
#include "frame/input_formatters.h"
#include "frame/modal_select.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_field.h"

#include <QSet>

#include <functional>
#include <optional>

class ProgressRing;
class QLabel;

// A card with a title header (and an optional trailing control) over a child.
class SettingsSectionCard : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString title;
        QWidget *child = nullptr;    // the card takes it
        QWidget *trailing = nullptr; // the card takes it
    };
    explicit SettingsSectionCard(Props props, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_header = nullptr;
};

// Cards in rows of 1 (compact), 2 or 3 (window at least 1060 wide) columns,
// equal widths, 10 px gaps, each row as tall as its tallest card.
class SettingsResponsiveGrid : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsResponsiveGrid(QList<QWidget *> children, QWidget *parent = nullptr);
    static int columnsFor(const QSizeF &window);
    int columns() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QList<QWidget *> m_children;
    QPointer<QWidget> m_watchedWindow;
    int m_lastColumns = 0;
};

// A settings text field: label (12, 600, muted), 5 px, a 36-high box.
class SettingsField : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        KeyboardKind keyboardType = KeyboardKind::Text;
        QList<InputFormatter> inputFormatters;
        std::function<void(const QString &)> onChanged;
    };
    explicit SettingsField(Props props, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    KitLineEdit *editor() const { return m_edit; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTheme();
    Props m_props;
    QWidget *m_label = nullptr;
    FieldBox *m_box = nullptr;
    KitLineEdit *m_edit = nullptr;
};

// The select box of the settings: opens the picker.
class SettingsSelect : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        QString value;
        qreal height = 36;
        QList<QVTModalSelectItem> items; // text values
        std::function<void(const QString &)> onChanged;
        std::optional<Qt::Alignment> textAlign;
        QWidget *trailing = nullptr;
    };
    explicit SettingsSelect(Props props, QWidget *parent = nullptr);
    QString effectiveValue() const;
    QString shownText() const;
    TapWidget *box() const { return m_box; }
    const Props &props() const { return m_props; }

private:
    QCoro::Task<> openPicker();
    Props m_props;
    TapWidget *m_box = nullptr;
};

// The select of the user dialog: fixed kit colours; inert when disabled.
class SettingsModalSelect : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        QString value;
        bool enabled = true;
        QList<QVTModalSelectItem> items; // at least one
        std::function<void(const QString &)> onChanged;
    };
    explicit SettingsModalSelect(Props props, QWidget *parent = nullptr);
    QString effectiveValue() const;
    QString shownText() const;
    TapWidget *box() const { return m_box; }

private:
    QCoro::Task<> openPicker();
    Props m_props;
    TapWidget *m_box = nullptr;
};

// A text field with a colour swatch that follows its text.
class SettingsColorField : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label;
        QColor fallbackColor;
        std::function<void(const QString &)> onChanged;
        QString placeholder;
    };
    explicit SettingsColorField(Props props, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    KitLineEdit *editor() const { return m_edit; }
    QColor swatchColor() const;

    // "#rrggbb" or "rgb(r, g, b)" (each above 255 counts as 255), else fallback.
    static QColor parseColor(const QString &text, const QColor &fallback);

private:
    Props m_props;
    FieldBox *m_box = nullptr;
    KitLineEdit *m_edit = nullptr;
    QWidget *m_swatch = nullptr;
};

// "Ajouter": outlined, the add glyph and label; muted and inert without action.
class SettingsAddButton : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onTap;
        QString label = QStringLiteral("Ajouter");
    };
    explicit SettingsAddButton(Props props, QWidget *parent = nullptr);
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// "Enregistrer": the inverted button at the right end; a spinner while busy.
class SettingsSaveButton : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QString label = QStringLiteral("Enregistrer");
        bool busy = false;
        std::function<void()> onPressed;
    };
    explicit SettingsSaveButton(Props props, QWidget *parent = nullptr);
    TapWidget *button() const { return m_button; }

private:
    TapWidget *m_button = nullptr;
};

// A small outlined square holding an icon.
class SettingsIconButton : public TapWidget
{
    Q_OBJECT
public:
    struct Props {
        QString icon;        // Feather name
        QSize size{32, 30};
        std::function<void()> onTap;
        qreal iconSize = 16;
        std::optional<QColor> color; // the icon's; none: the theme's text
    };
    explicit SettingsIconButton(Props props, QWidget *parent = nullptr);
    const Props &props() const { return m_props; }
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
};

// The tick-box rows.
class TickRow : public TapWidget
{
    Q_OBJECT
public:
    enum class Kind { Command, Print };
    struct Props {
        QString label;
        bool checked = false;
        std::function<void()> onTap;
        bool compact = false; // command rows only
        bool wrap = false;    // command rows only
    };
    TickRow(Kind kind, Props props, QWidget *parent = nullptr);
    bool isChecked() const { return m_props.checked; }
    QString label() const { return m_props.label; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QMargins padding() const;
    QFont labelFont() const;
    int labelFlags() const;
    QRectF labelRect(int width, int height) const;
    Kind m_kind;
    Props m_props;
};

class SiteCommandCheck : public TickRow
{
    Q_OBJECT
public:
    explicit SiteCommandCheck(Props props, QWidget *parent = nullptr) : TickRow(Kind::Command, std::move(props), parent) {}
};

class SettingsPrintCheck : public TickRow
{
    Q_OBJECT
public:
    explicit SettingsPrintCheck(Props props, QWidget *parent = nullptr) : TickRow(Kind::Print, std::move(props), parent) {}
};

// "Zones de préparation" and one print check per zone, in a fixed light look.
class ArticlePreparationZoneChecks : public ThemeScope
{
    Q_OBJECT
public:
    struct Props {
        QList<PreparationZone> zones; // read for id and name
        QSet<qint64> selectedIds;
        std::function<void(qint64)> onToggle;
    };
    explicit ArticlePreparationZoneChecks(Props props, QWidget *parent = nullptr);
    static ThemePalette localPalette();
};

// A word-wrapped label of a settings page in that font and colour.
QLabel *qvtSettingsLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent);
// The 36 px ring a settings page shows while it reads, named objectName.
ProgressRing *qvtSettingsSpinner(const QString &objectName, QWidget *parent);
