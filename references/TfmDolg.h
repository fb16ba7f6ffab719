// "Врачебные должности": the posts book (DOLG) on the data module's posts
// dataset, and the post picker of the doctor card.
#pragma once

#include "references/TfmDolgBase.h"

class TfmDolg : public TfmDolgBase
{
    Q_OBJECT
public:
    explicit TfmDolg(QWidget *parent = nullptr);

    // The data module's posts dataset (FcdsDolg behind dsDolg).
    static platform::db::ClientDataSet *PostsDataSet();

protected:
    void LoadFromDbf(const QString &path) override;
};
