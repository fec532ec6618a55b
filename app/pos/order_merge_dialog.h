#pragma once

// The merge of a note into another unpaid order of the day: the choice of
// the order kept, the reasons a merge is refused, the merge itself.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class ModalAlertBanner;
class ModalDropdownField;
class QLabel;
class QVTMobileApiClient;

class OrderMergeDialog : public QWidget
{
    Q_OBJECT
public:
    OrderMergeDialog(QVTMobileApiClient *client, qint64 sourceId, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> submit();
    // Selects the first destination with that id (0: none).
    void select(qint64 id);
    QString blockReason() const;
    // The banner's or the hint's text, and whether "Fusionner" acts.
    QString messageText() const;
    bool canSubmit() const;
    bool merging() const { return m_merging; }
    const std::optional<QList<QJsonObject>> &destinations() const { return m_destinations; }
    // The text of a destination in the list.
    static QString destinationText(const QJsonObject &destination);

Q_SIGNALS:
    void merged(qint64 keptId);

private:
    void render();
    QPointer<QVTMobileApiClient> m_client;
    qint64 m_sourceId = 0;
    std::optional<QList<QJsonObject>> m_destinations;
    std::optional<QJsonObject> m_selected;
    QString m_sourceBlockReason;
    QString m_error;
    bool m_merging = false;
    ModalDropdownField *m_dropdown = nullptr;
    ModalAlertBanner *m_banner = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_footer = nullptr;
};

// Opens the merge dialog; the kept order's id, or none when closed without merging.
QCoro::Task<std::optional<qint64>> qvtOpenOrderMergeDialog(QWidget *context, QVTMobileApiClient *client,
                                                          qint64 sourceId);
