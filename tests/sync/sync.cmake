# Synchronisation: the journal and the contact reading alone, then whole runs against tellvane-phone.
tellvane_add_test(test_sync_journal SOURCES JournalTest.cpp DeviceContactsTest.cpp LIBS tv_sync)
tellvane_add_test(test_sync_phone SOURCES SyncPhoneTest.cpp LIBS tv_sync Qt6::Network)
add_dependencies(test_sync_phone tellvane-phone)
