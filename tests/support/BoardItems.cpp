/*
 * Gives a form's items as lists of pointers, one copied by index from its TList, the other taken
 * from Panel1.
 */
#include "support/BoardItems.h"
#include "base/TList.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include "form/TForm1.h"

QList<TImage*> ListItems(const TForm1& form) {
    QList<TImage*> items;
    const TList<TImage>& list = *form.ImageDataList();
    for (int i = 0; i < list.Count(); ++i) {
        items << list[i];
    }
    return items;
}

QList<TImage*> ItemsOnBoard(const TForm1& form) {
    return form.Panel1->Items();
}
