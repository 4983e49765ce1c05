#pragma once
// How the contact list and the recent-numbers list take part in the store's start-up, SaveAll and
// phone switch: the contact list is bound to the current phone, loaded after the recent numbers,
// saved in full and reloaded from the new phone's folder on a switch; the recent numbers live in the
// data folder and are saved to their first 25 records. The category groups are rebuilt whenever the
// contact list is (re)loaded.

namespace tv {

class Store;

// Registers both lists with the store; call once before Store::LoadAll.
void AttachContactLists(Store& store);

} // namespace tv
