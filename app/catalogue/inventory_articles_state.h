#pragma once

// The Articles page's state: the catalogue's rayons and the open rayon's
// articles, their loading with the fallback chain that rebuilds a catalogue
// from other sources when the grid reads fail or return nothing, one page of
// the list view, and the refresh. No operation throws to its caller: every
// failure ends as an error text or is absorbed by a fallback.

#include "catalogue/inventory_options.h"
#include "catalogue/inventory_records.h"
#include "client/catalog_records.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVTMobileApiClient;
class QWidget;

// The articles of rayon r built from products: those whose rayon ids above 0
// hold r, or, for r = 0, those without any.
QList<InventoryArticle> inventoryArticlesFromProducts(const QList<CatalogProduct> &products, qint64 rayonId);

// One group of the list view: the rows of one rayon that follow each other
// on the page (0: without a rayon).
struct InventoryArticlesListGroup
{
    qint64 rayonId = 0;
    QString rayonName;
    QList<InventoryArticle> articles;
};

class InventoryArticlesSiteTabState : public QObject
{
    Q_OBJECT
public:
    InventoryArticlesSiteTabState(QVTMobileApiClient *client, qint64 entreprise, QObject *parent = nullptr);

    QVTMobileApiClient *client() const { return m_client; }
    qint64 entreprise() const { return m_entreprise; }
    // Begins the first rayon load (not awaited).
    void start();

    // ---- fields (read by the page; changed only through the operations) ----
    bool loading = true;
    bool articlesLoading = true;
    QString error;
    QString mode = QStringLiteral("rayons");
    bool imageMode = false;
    QList<InventoryRayon> rayons;
    QList<InventoryArticle> articles;
    qint64 selectedRayonId = 0;
    QString selectedRayonName;
    bool usingFallbackCatalog = false;
    QList<CatalogProduct> fallbackProducts;
    QMap<qint64, QList<InventoryArticle>> fallbackArticlesByRayon;
    bool listView = false;
    bool listLoading = false;
    bool listRowsCleared = true;
    QString listError;
    int listPage = 1;
    int listTotalPages = 1;
    QList<InventoryArticle> listRows;
    QMap<qint64, QString> listRayonNames;

    // Pages read at most per reader and per source.
    int maxPages = 100;

    // ---- loading --------------------------------------------------------------
    // Silent: no change until the answer, and a failed read keeps what is shown.
    QCoro::Task<> loadRayons(bool silent = false);
    QCoro::Task<> loadArticlesForSelected(bool silent = false);
    QCoro::Task<bool> loadAnyFallbackCatalog();
    // Silent: the rows shown stay until the answer, and a failed read keeps
    // them (a failure before any row was read still shows its error).
    QCoro::Task<> loadArticlesListPage(int page, bool preserveRows = false, bool silent = false);
    QCoro::Task<> refreshCurrentInventoryView();
    // What the page shows read again silently: the rayons, then the open
    // rayon's articles or the list view's page; nothing while a load, an
    // editor or a drag is on.
    QCoro::Task<> refreshSilently();
    QList<InventoryRayon> currentRayons() const { return rayons; }
    QList<InventoryArticle> currentArticles() const;
    QList<InventoryArticle> fallbackArticlesForRayon(qint64 rayonId) const;

    // ---- the fallback sources and their readers ----------------------------------
    QCoro::Task<bool> loadFromInventoryCatalogApi();
    QCoro::Task<bool> loadFromArticlesListEndpoint();
    QCoro::Task<bool> loadCatalogFallbackFromMobileApi();
    QCoro::Task<QList<InventoryArticle>> loadArticlesListFallbackAllPages();
    QCoro::Task<QList<InventoryRayon>> loadRayonsListFallbackAllPages(QHash<qint64, qint64> counts);

    // ---- drag reordering of the grid ----------------------------------------------
    std::optional<qint64> draggingRayonId;
    std::optional<qint64> rayonHoverTargetId;
    bool savingRayonOrder = false;
    bool rayonOrderChanged = false;
    bool finishingRayonDrag = false;
    std::optional<qint64> articleHoverTargetId;
    bool savingArticleOrder = false;
    bool articleOrderChanged = false;
    bool finishingArticleDrag = false;

    bool moveRayonLocally(qint64 draggedId, qint64 targetId);
    bool moveArticleLocally(qint64 draggedId, qint64 targetId);
    // A long press on a card: false when that kind is being saved.
    bool startRayonDrag(qint64 id);
    bool startArticleDrag(qint64 id);
    // The drag enters a card (false: refused), moves over it, leaves it.
    bool rayonDragEnter(qint64 draggedId, qint64 targetId);
    void rayonDragMove(qint64 draggedId, qint64 targetId);
    void rayonDragLeave(qint64 targetId);
    bool articleDragEnter(qint64 draggedId, qint64 targetId);
    void articleDragMove(qint64 draggedId, qint64 targetId);
    void articleDragLeave(qint64 targetId);
    // Each end event of a drag (dropped, ended, cancelled) calls these; one
    // save per drag, only when something moved.
    QCoro::Task<> finishRayonDrag();
    QCoro::Task<> finishArticleDrag();
    QCoro::Task<> persistRayonsOrder(QList<InventoryRayon> siblings);
    QCoro::Task<> persistArticlesOrder(QList<InventoryArticle> list);
    void showReorderError(const QString &text);
    // True when the order was saved.
    QCoro::Task<bool> settleReorder(QCoro::Task<> save, QString fallback, bool articlesOnly);
    // Where notices show (the page).
    void setNoticeContext(QObject *context) { m_noticeContext = context; }

    // ---- the list view (inventory_articles_list.cpp) ----------------------------------
    QString modeBeforeList = QStringLiteral("rayons");
    std::optional<qint64> listDragRayonId;
    bool finishingListArticleDrag = false;

    QCoro::Task<> openListView();
    void closeListView();
    void goToListPage(int page);
    QList<InventoryArticlesListGroup> articlesListGroups() const;
    QString rayonNameForListGroup(qint64 rayonId) const;
    // The background of a group header: the rayon's colour at 10 %, else a
    // neutral tint.
    QColor listGroupBackgroundColor(qint64 rayonId, bool dark) const;
    bool moveListArticleLocally(qint64 draggedId, qint64 rayonId, qint64 targetId);
    bool moveListRayonLocally(qint64 draggedId, qint64 targetId);
    // A long press on an article row of group rayonId: false while saving.
    bool startListArticleDrag(qint64 articleId, qint64 rayonId);
    // Whether an article row (its group, its article) takes the dragged article.
    bool listArticleAccepts(qint64 draggedId, qint64 draggedRayonId, qint64 rowRayonId, qint64 rowArticleId) const;
    // The drag enters or moves over an article row (false: refused).
    bool listArticleDragOver(qint64 draggedId, qint64 draggedRayonId, qint64 rowRayonId, qint64 rowArticleId);
    // The drag enters or moves over a group header (false: refused).
    bool listRayonDragOver(qint64 draggedId, qint64 headerRayonId);
    QCoro::Task<> finishListArticleDrag();
    QCoro::Task<> persistArticlesOrderForRayon(qint64 rayonId, QList<InventoryArticle> list);

    // ---- article actions --------------------------------------------------------
    // No confirmation; a refusal shows its message and nothing reloads.
    QCoro::Task<> duplicateArticle(InventoryArticle article);
    // After "Supprimer" in the confirmation only.
    QCoro::Task<> deleteArticle(InventoryArticle article);
    // The list view reads the rayons and its page again; the card view the
    // selected rayon's articles, then the rayons.
    QCoro::Task<> refreshAfterArticleMutation();
    // The article editor (inventory_article_editor.cpp): a new article (in
    // the open rayon when there is one) or an existing one, read first; the
    // page refreshes after a save.
    QCoro::Task<> openEditor(std::optional<InventoryArticle> article = std::nullopt);
    // Where the editors and notices open (the page).
    QWidget *dialogContext() const;
    // An editor is being opened or shown: a second tap opens nothing.
    bool articleEditorOpen = false;
    // The marketplace brands for the editor's links (the shell installs it).
    std::function<QCoro::Task<QList<InventoryBrand>>()> brandsProvider;
    // A real rayon only, after "Supprimer"; a refusal shows its message and
    // nothing changes; deleting the open rayon returns to the grid.
    QCoro::Task<> deleteRayon(InventoryRayon rayon);
    // The rayons again, then the list view's page when it shows.
    QCoro::Task<> refreshAfterRayonMutation();
    // The rayon editor (a new rayon under parentId, or the rayon given);
    // after a save the page refreshes. Defined with the editor.
    QCoro::Task<> openRayonEditor(std::optional<InventoryRayon> rayon = std::nullopt, qint64 parentId = 0);
    // Whether the header offers a new rayon (at the top level, or inside a
    // real top-level rayon), and the parent it gets.
    bool offersNewRayon() const;
    qint64 newRayonParentId() const;

    // ---- the card view's navigation -------------------------------------------
    std::optional<InventoryRayon> selectedRayon() const;
    void openRayon(const InventoryRayon &rayon);
    void backToRayons();
    bool inRayon() const { return !listView && mode == u"articles"; }

Q_SIGNALS:
    void changed();

private:
    // Posts id and entreprise to the endpoint; a refusal shows its message.
    QCoro::Task<bool> articleAction(QString endpoint, qint64 id);
    // The delete confirmation, then the action; true once it went through.
    QCoro::Task<bool> confirmedAction(QString message, QString title, QString endpoint, qint64 id);
    struct KeptSelection {
        QString mode;
        qint64 id = 0;
        QString name;
    };
    KeptSelection keepOpenRayon(const QList<InventoryRayon> &list) const;
    // Applies a fallback catalogue read by a source that started under the
    // rayon-load ticket given; a newer rayon load meanwhile drops it (true:
    // the chain stops, the newer load decides).
    bool applyFallbackCatalog(int ticket, const QList<InventoryRayon> &r,
                              const QMap<qint64, QList<InventoryArticle>> &m, const QList<CatalogProduct> &p,
                              std::optional<bool> photo);
    void endLoadWithError(const QString &message);

    QPointer<QVTMobileApiClient> m_client;
    QPointer<QObject> m_noticeContext;
    qint64 m_entreprise = 0;
    int m_rayonsTicket = 0;     // bumped by each rayon load: an older one drops its result
    int m_listTicket = 0;       // bumped by each list page load and by closing the list
};
