// The user accounts of the demo establishment (an administrator and four
// team members, each with a drawn picture) and the role permissions, kept in
// memory. Passwords sent with a save are checked for presence and dropped.

#include "demo_backend.h"

#include "client/json_coercion.h"

#include <QImage>
#include <QJsonArray>
#include <QMap>

#include <cstdlib>
#include <memory>

namespace {

// State shared by the handlers below through one shared pointer; it lives as long as any of those
// lambdas does.
struct DemoUsersData
{
    QMap<qint64, QJsonObject> users; // full records, without password
    // Paths keep their leading slash here; the records' "image" field holds the same path without
    // it.
    QMap<qint64, QString> pictures;  // id → picture path on the server
    // The five sample accounts take ids 1 to 5, so the first new user saved gets 6.
    qint64 nextId = 6;
    // Suffix that keeps each picture path distinct. The samples take 1 to 5 (user 2 at
    // /demo-avatars/2-2.png), so a later upload for user 2 is served at /demo-avatars/2-6.png.
    int nextPicture = 1;
    // Role id to an object of page or module keys mapped to booleans; `permissions_save` replaces
    // it whole.
    QJsonObject matrix;
};

// Keys are the role strings stored in each user's "role" field. The map is built once, on first
// call.
const QMap<QString, QString> &demoUsersRoleLabels()
{
    static const QMap<QString, QString> labels{{QStringLiteral("1"), QStringLiteral("Admin")},
                                               {QStringLiteral("2"), QStringLiteral("Manager")},
                                               {QStringLiteral("3"), QStringLiteral("Employé")},
                                               {QStringLiteral("4"), QStringLiteral("Comptable")}};
    return labels;
}

// A round badge of one colour on a light square, as PNG.
QByteArray demoUsersAvatar(const QColor &color)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0xED, 0xF4, 0xFA));
    // Fills a disc of radius 22 centred on (48,40). Below row 70 it also fills a band whose
    // half-width is 34 - (96 - y) / 2, which is 22 at row 71 and 34 at row 95.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x - 48) * (x - 48) + (y - 40) * (y - 40) < 22 * 22 || (y > 70 && std::abs(x - 48) < 34 - (96 - y) / 2))
                image.setPixelColor(x, y, color);
    return demoPng(image);
}

// Reply to both `permissions_get` and `permissions_save`. The page and module catalogues are
// fixed, and the matrix is the current one. `admin` fills both `can_edit` and `is_admin`.
QJsonObject demoUsersPermissionsRecord(const DemoUsersData &data, bool admin)
{
    const QJsonObject pages{
        {QStringLiteral("page_dashboard"), QStringLiteral("Tableau de bord")},
        {QStringLiteral("page_orders"), QStringLiteral("Commandes")},
        {QStringLiteral("page_prepare"), QStringLiteral("Préparation")},
        {QStringLiteral("page_articles"), QStringLiteral("Articles")},
        {QStringLiteral("page_crm"), QStringLiteral("Clients")},
        {QStringLiteral("page_pointage"), QStringLiteral("Pointage")},
        {QStringLiteral("page_rapports"), QStringLiteral("Rapports")},
        {QStringLiteral("page_comptabilite"), QStringLiteral("Comptabilité")},
        {QStringLiteral("page_business"), QStringLiteral("Établissement")},
        {QStringLiteral("page_users"), QStringLiteral("Utilisateurs")},
        {QStringLiteral("page_permissions"), QStringLiteral("Permissions")},
    };
    const QJsonObject modules{
        {QStringLiteral("module_order_delete"), QStringLiteral("Supprimer une commande")},
        {QStringLiteral("module_order_merge"), QStringLiteral("Fusionner des commandes")},
        {QStringLiteral("module_caisse_open_close"), QStringLiteral("Ouvrir et fermer la caisse")},
        {QStringLiteral("module_home_stats"), QStringLiteral("Statistiques de l'accueil")},
    };
    QJsonObject roles;
    // Copies each role id and label into the JSON object, in the map's key order.
    for (auto it = demoUsersRoleLabels().begin(); it != demoUsersRoleLabels().end(); ++it)
        roles.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("ok"), true},         {QStringLiteral("pages"), pages},
                       {QStringLiteral("modules"), modules}, {QStringLiteral("roles"), roles},
                       {QStringLiteral("matrix"), data.matrix}, {QStringLiteral("can_edit"), admin},
                       {QStringLiteral("is_admin"), admin}};
}

} // namespace

// Seeds the users and the matrix. It then installs the role overlay and puts a handler of these
// actions in front of whatever `settingsActions` held before.
void demoRegisterUsers(FakeBackend &server, DemoState &state)
{
    auto data = std::make_shared<DemoUsersData>();
    FakeBackend *srv = &server;
    // Registers a GET route on the fake server that answers with the bytes as a PNG, and records
    // the path for the user. It returns the path with its leading slash; callers store `mid(1)`,
    // for example "demo-avatars/1-1.png".
    auto addPicture = [data, srv](qint64 id, const QByteArray &bytes) {
        const QString path = QStringLiteral("/demo-avatars/%1-%2.png").arg(id).arg(data->nextPicture++);
        srv->on("GET", path, FakeReply::text(bytes, 200, "image/png"));
        data->pictures.insert(id, path);
        return path;
    };
    const struct
    {
        qint64 id;
        const char *prenom, *nom, *email, *phone, *role;
        int pointage, delivery;
        const char *color;
        QColor picture;
    } samples[] = {
        {1, "Camille", "Durand", "demo@quorvante.fr", "0611223344", "1", 0, 0, "#22C55E", QColor(0x1F, 0x30, 0x4F)},
        {2, "Lucas", "Moreau", "chef@quorvante.fr", "0622334455", "3", 1, 0, "#22C55E", QColor(0xF5, 0x9E, 0x0B)},
        {3, "Inès", "Garnier", "ines@quorvante.fr", "0633445566", "2", 1, 0, "#8B5CF6", QColor(0x8B, 0x5C, 0xF6)},
        {4, "Hugo", "Lefèvre", "hugo@quorvante.fr", "06.44.55.66.77", "3", 1, 1, "#3B82F6", QColor(0x3B, 0x82, 0xF6)},
        {5, "Sarah", "Benali", "sarah@quorvante.fr", "0655667788", "4", 0, 0, "#EC4899", QColor(0xEC, 0x48, 0x99)},
    };
    for (const auto &s : samples) {
        const QString picture = addPicture(s.id, demoUsersAvatar(s.picture));
        // Every sample account gets lock code "1234".
        data->users.insert(s.id, QJsonObject{{QStringLiteral("id"), s.id},
                                             {QStringLiteral("prenom"), QString::fromUtf8(s.prenom)},
                                             {QStringLiteral("nom"), QString::fromUtf8(s.nom)},
                                             {QStringLiteral("email"), QString::fromUtf8(s.email)},
                                             {QStringLiteral("phone"), QString::fromUtf8(s.phone)},
                                             {QStringLiteral("lock_code"), QStringLiteral("1234")},
                                             {QStringLiteral("role"), QString::fromUtf8(s.role)},
                                             {QStringLiteral("pointage"), s.pointage},
                                             {QStringLiteral("delivery_active"), s.delivery},
                                             {QStringLiteral("delivery_color"), QString::fromUtf8(s.color)},
                                             {QStringLiteral("image"), picture.mid(1)}});
    }
    // Holds only the refusals, for roles 3 and 4; the overlay below changes no other key.
    data->matrix = QJsonObject{
        {QStringLiteral("3"), QJsonObject{{QStringLiteral("page_comptabilite"), false},
                                          {QStringLiteral("page_users"), false},
                                          {QStringLiteral("page_permissions"), false},
                                          {QStringLiteral("module_order_delete"), false}}},
        {QStringLiteral("4"), QJsonObject{{QStringLiteral("page_prepare"), false}}},
    };

    // Writes each cell of the role's matrix entry into `permissions`, so keys absent from the
    // matrix keep the value they came with.
    state.applyRolePermissions = [data](const QString &role, QJsonObject &permissions) {
        const QJsonObject cells = qvtMap(data->matrix.value(role));
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // The administrator keeps this page, so the demo cannot lock itself out.
            if (role == u"1" && it.key() == u"page_permissions")
                continue;
            permissions.insert(it.key(), qvtBool(it.value(), true));
        }
    };

    DemoState *st = &state;
    auto previous = state.settingsActions;
    // Each call answers the actions it knows and passes any other request to the previous handler.
    state.settingsActions = [data, st, previous, addPicture](const FakeRequest &request) -> std::optional<FakeReply> {
        // A POST carries the action in its JSON body; any other method carries it in the query
        // string.
        const QJsonObject body = request.method == "POST" ? request.json().toObject() : QJsonObject();
        const QString action = request.method == "POST" ? qvtString(body.value(QLatin1String("action")))
                                                        : request.queryValue(QStringLiteral("action"));
        // Any session without the `chefSignedIn` flag counts as the administrator.
        const bool admin = !st->chefSignedIn;
        const auto withPicture = [data](QJsonObject user) {
            user.insert(QStringLiteral("image_url"), data->pictures.value(qvtInt(user.value(QLatin1String("id")))));
            return user;
        };
        // QMap iterates in ascending id order, so rows come out sorted by id. Account 1 is never
        // deletable, and only account 2 is editable without admin rights.
        if (action == u"users_list") {
            QJsonArray rows;
            for (const QJsonObject &u : std::as_const(data->users)) {
                const qint64 id = qvtInt(u.value(QLatin1String("id")));
                rows.append(QJsonObject{
                    {QStringLiteral("id"), id},
                    {QStringLiteral("display_name"),
                     QString(qvtString(u.value(QLatin1String("prenom"))) + u' ' + qvtString(u.value(QLatin1String("nom"))))},
                    {QStringLiteral("email"), u.value(QLatin1String("email"))},
                    {QStringLiteral("phone"), u.value(QLatin1String("phone"))},
                    {QStringLiteral("role_label"), demoUsersRoleLabels().value(qvtString(u.value(QLatin1String("role"))))},
                    {QStringLiteral("image_url"), data->pictures.value(id)},
                    {QStringLiteral("pointage"), u.value(QLatin1String("pointage"))},
                    {QStringLiteral("delivery_active"), u.value(QLatin1String("delivery_active"))},
                    {QStringLiteral("can_edit"), admin || id == 2},
                    {QStringLiteral("can_delete"), admin && id != 1}});
            }
            return FakeReply::json(QJsonObject{
                {QStringLiteral("ok"), true}, {QStringLiteral("is_admin"), admin}, {QStringLiteral("users"), rows}});
        }
        if (action == u"user_get") {
            // A missing or non-numeric id gives 0, and no user has id 0, so the reply is 404.
            const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
            if (!data->users.contains(id))
                return refusal(QStringLiteral("Utilisateur introuvable."), 404);
            return FakeReply::json(
                QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("user"), withPicture(data->users.value(id))}});
        }
        if (action == u"user_save") {
            const QJsonObject in = qvtMap(body.value(QLatin1String("data")));
            qint64 id = qvtInt(in.value(QLatin1String("id")));
            // An id of 0 or less creates a user; a positive id must already exist.
            if (id > 0 && !data->users.contains(id))
                return refusal(QStringLiteral("Utilisateur introuvable."), 404);
            const QJsonObject stored = data->users.value(id);
            const QString role = qvtString(in.value(QLatin1String("role")));
            // A non-admin may only update an existing user and keep the stored role. With the chef
            // signed in, saving user 2 with role "3" passes, while role "2" or a new user gets
            // 403.
            if (!admin && (id <= 0 || role != qvtString(stored.value(QLatin1String("role")))))
                return refusal(QStringLiteral("Action réservée aux administrateurs."), 403);
            if (qvtString(in.value(QLatin1String("prenom"))).trimmed().isEmpty()
                || qvtString(in.value(QLatin1String("email"))).trimmed().isEmpty())
                return refusal(QStringLiteral("Le prénom et l'email sont obligatoires."), 422);
            if (id <= 0 && qvtString(in.value(QLatin1String("password"))).isEmpty())
                return refusal(QStringLiteral("Un mot de passe est obligatoire pour un nouvel utilisateur."), 422);
            // Taken only after every check has passed, so a refused save uses no id.
            if (id <= 0)
                id = data->nextId++;
            // Starting from the stored record keeps fields the form does not send, such as "image"
            // when no new picture comes.
            QJsonObject user = stored;
            user.insert(QStringLiteral("id"), id);
            // Values are copied as sent. A key missing from the input yields an undefined value,
            // and QJsonObject::insert removes the key for that.
            for (const char *key : {"prenom", "nom", "email", "phone", "role", "lock_code", "delivery_color"})
                user.insert(QLatin1String(key), in.value(QLatin1String(key)));
            user.insert(QStringLiteral("pointage"), qvtInt(in.value(QLatin1String("pointage"))));
            user.insert(QStringLiteral("delivery_active"), qvtInt(in.value(QLatin1String("delivery_active"))));
            const QString dataUrl = qvtString(in.value(QLatin1String("image_base64")));
            const qsizetype comma = dataUrl.indexOf(u',');
            // Only a data URL starting "data:image/" with a comma past index 0 is taken; the
            // base64 after the first comma is decoded.
            if (dataUrl.startsWith(u"data:image/") && comma > 0) {
                const QByteArray bytes = QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1());
                // The new picture gets a fresh path, and `pictures` now points there for this id.
                user.insert(QStringLiteral("image"), addPicture(id, bytes).mid(1));
            }
            data->users.insert(id, user);
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}});
        }
        if (action == u"user_delete") {
            const qint64 id = qvtInt(body.value(QLatin1String("id")));
            // Checked in this order: rights (403), then account 1 (409), then existence (404).
            if (!admin)
                return refusal(QStringLiteral("Action réservée aux administrateurs."), 403);
            if (id == 1)
                return refusal(QStringLiteral("Vous ne pouvez pas supprimer votre propre compte."), 409);
            if (!data->users.remove(id))
                return refusal(QStringLiteral("Utilisateur introuvable."), 404);
            data->pictures.remove(id);
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        if (action == u"permissions_get")
            return FakeReply::json(demoUsersPermissionsRecord(*data, admin));
        if (action == u"permissions_save") {
            if (!admin)
                return refusal(QStringLiteral("Action réservée aux administrateurs."), 403);
            // The matrix in the body replaces the stored one with no merge, and the reply is built
            // from it.
            data->matrix = qvtMap(body.value(QLatin1String("matrix")));
            return FakeReply::json(demoUsersPermissionsRecord(*data, admin));
        }
        // Nothing answers when there is no earlier handler.
        return previous ? previous(request) : std::nullopt;
    };
}
