#pragma once

// "Nouvel étiquetage DLC": a new use-by date for a finished product (one lot
// found by searching the lots the backend knows) or a homemade product (a
// typed name and the lots present in it). The searches wait 150 ms after the
// last change and only the latest answer counts; the dialog closes with the
// backend's save reply, whose "data" feeds the label preview.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;
class QVTMobileApiClient;
class SolidSiteBtn;

class DashboardEtiquetageDlcDialogState : public QObject
{
    Q_OBJECT
public:
    DashboardEtiquetageDlcDialogState(QPointer<QVTMobileApiClient> client, std::function<QCoro::Task<>()> onSaved,
                                      QObject *parent = nullptr);

    // Debounce of both searches; tests shorten it.
    std::chrono::milliseconds searchDelay{150};

    // --- inputs -----------------------------------------------------------------------------------
    QString kind() const { return m_kind; } // "finished" or "homemade"
    void setKind(const QString &kind);
    QString singleSearch() const { return m_singleSearch; }
    void setSingleSearch(const QString &text);
    QString multiSearch() const { return m_multiSearch; }
    void setMultiSearch(const QString &text);
    QString homemadeName() const { return m_homemadeName; }
    void setHomemadeName(const QString &text) { m_homemadeName = text; }
    // Each kind keeps its own DLC field, written by the date picker only.
    QString singleDlc() const { return m_singleDlc; }
    QString multiDlc() const { return m_multiDlc; }
    // The date picked for the active kind's DLC field.
    void setActiveDlcDate(const QDate &date);
    // The date the picker opens on for the active field.
    QDate activeDlcInitialDate(const QDate &today) const;

    // --- results and selection ----------------------------------------------------------------------
    const QList<QJsonObject> &singleResults() const { return m_singleResults; }
    const QList<QJsonObject> &multiResults() const { return m_multiResults; }
    std::optional<QJsonObject> selectedLot() const { return m_selectedLot; }
    const QStringList &selectedLots() const { return m_selectedLots; }
    int singleSearchSeq() const { return m_singleSearchSeq; }
    int multiSearchSeq() const { return m_multiSearchSeq; }
    void pickSingle(const QJsonObject &record);
    void addMulti(const QJsonObject &record);
    void removeLot(const QString &lot);

    // --- save -----------------------------------------------------------------------------------------
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    QCoro::Task<> save();

    // A record's text in a result list: its "label", else "lot • checkpoint".
    static QString recordText(const QJsonObject &record);
    // The summary of the selected record: lot, product, "DLC: …" (the non-empty ones).
    QString selectionSummary() const;

Q_SIGNALS:
    void changed();
    // The search field's text was set by a pick (the screen follows it).
    void singleSearchReplaced(const QString &text);
    void multiSearchCleared();
    // A search answered (or failed); current false: a later search owns the list.
    void searchAnswered(bool single, bool current);
    // The save went through: the dialog closes with the reply.
    void saved(const QJsonObject &reply);

private:
    void onSingleSearchChanged();
    void onMultiSearchChanged();
    QCoro::Task<> runSearch(bool single, QString query);

    QPointer<QVTMobileApiClient> m_client;
    std::function<QCoro::Task<>()> m_onSaved;
    QString m_kind = QStringLiteral("finished");
    QString m_singleSearch;
    QString m_multiSearch;
    QString m_homemadeName;
    QString m_singleDlc;
    QString m_multiDlc;
    QTimer *m_singleTimer = nullptr;
    QTimer *m_multiTimer = nullptr;
    QList<QJsonObject> m_singleResults;
    QList<QJsonObject> m_multiResults;
    std::optional<QJsonObject> m_selectedLot;
    QStringList m_selectedLots;
    int m_singleSearchSeq = 0;
    int m_multiSearchSeq = 0;
    bool m_saving = false;
    QString m_error;
};

class DashboardEtiquetageDlcDialog : public QWidget
{
    Q_OBJECT
public:
    DashboardEtiquetageDlcDialog(QPointer<QVTMobileApiClient> client, std::function<QCoro::Task<>()> onSaved,
                                 QWidget *parent = nullptr);
    DashboardEtiquetageDlcDialogState *state() const { return m_state; }

private:
    void showState();
    void pickDlc();
    void fillSuggestions(QWidget *host, const QList<QJsonObject> &records, bool single);
    void fillChips();

    DashboardEtiquetageDlcDialogState *m_state = nullptr;
    SolidSiteBtn *m_finishedKind = nullptr;
    SolidSiteBtn *m_homemadeKind = nullptr;
    QWidget *m_finishedBox = nullptr;
    QWidget *m_homemadeBox = nullptr;
    QLineEdit *m_singleSearch = nullptr;
    QLineEdit *m_multiSearch = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_singleDate = nullptr;
    QLineEdit *m_multiDate = nullptr;
    QWidget *m_singleResults = nullptr;
    QWidget *m_multiResults = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_chips = nullptr;
    QLabel *m_error = nullptr;
    SolidSiteBtn *m_save = nullptr;
};

// Shows the dialog; the save reply, or none when it was closed.
QCoro::Task<std::optional<QJsonObject>> qvtOpenEtiquetageDlcDialog(QWidget *context,
                                                                  QPointer<QVTMobileApiClient> client,
                                                                  std::function<QCoro::Task<>()> onSaved);
