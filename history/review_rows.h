#pragma once

#include "history/review_store.h"

#include <QList>
#include <QString>

// What an access review offers: every authorisation of every user in a range,
// read from the signed-on company's views. Unlike the matrix, which has a row
// per resource and leaves out what resolves to none, a review has a row per
// authorisation (user, application, group), including groups that grant
// nothing and applications the module catalogue lacks: a reviewer must see
// every right.
namespace history {

struct OfferedResource {
    QString id;
    QString description;
};

struct OfferedRights {
    QList<ReviewRow> rows;
    // The resources each row's group grants, in the rows' order.
    QList<QList<OfferedResource>> resources;
};

// The authorisations of the users from fromUser to toUser (by code point, as
// the matrix selects them; ADMIN never), in the users' key order and each
// user's authorisations in theirs. module is "All" or an application code of
// the catalogue: then only that application's authorisations. The session,
// the views and the module catalogue must be open (as for the retrieval).
// Every failure is a RunError.
OfferedRights readOfferedRights(const QString& fromUser, const QString& toUser,
                                const QString& module);

} // namespace history
