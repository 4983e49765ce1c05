# The fuzz targets: one line each. A target is a source file defining LLVMFuzzerTestOneInput, plus
# the engine sources it exercises (compiled with the target, so that a fuzz build instruments
# them) and the libraries it needs. Seed inputs live in corpus/<name>/.
#   tellvane_fuzz_target(<name> SOURCES <target.cpp> <engine sources...> LIBS <libraries...>)
# Relative paths are taken from this folder.
tellvane_fuzz_target(fuzz_language SOURCES fuzz_language.cpp ../core/LanguageFile.cpp LIBS Qt6::Core)
tellvane_fuzz_target(fuzz_groups SOURCES fuzz_groups.cpp ../contacts/ContactGroups.cpp LIBS tv_contacts)
tellvane_fuzz_target(fuzz_device_reply SOURCES fuzz_device_reply.cpp ../device/Frame.cpp ../device/ReplyText.cpp ../core/RecordText.cpp LIBS Qt6::Core)
tellvane_fuzz_target(fuzz_record_file SOURCES fuzz_record_file.cpp ../store/RecordFile.cpp ../store/MessageList.cpp ../store/FolderList.cpp ../store/TemplateList.cpp LIBS tv_core tv_platform)
tellvane_fuzz_target(fuzz_html_page SOURCES fuzz_html_page.cpp ../view/HtmlPages.cpp ../view/Smileys.cpp LIBS tv_contacts Qt6::Gui)
tellvane_fuzz_target(fuzz_wifi_announcement SOURCES fuzz_wifi_announcement.cpp LIBS tv_device)
tellvane_fuzz_target(fuzz_xml_import SOURCES fuzz_xml_import.cpp ../exchange/XmlImportReader.cpp ../core/RecordText.cpp LIBS Qt6::Core)
tellvane_fuzz_target(fuzz_vcard SOURCES fuzz_vcard.cpp ../contacts/VCardReader.cpp ../core/RecordText.cpp LIBS Qt6::Core)
tellvane_fuzz_target(fuzz_ping_event SOURCES fuzz_ping_event.cpp ../device/EventStream.cpp ../device/ReplyText.cpp LIBS tv_core)
tellvane_fuzz_target(fuzz_recipients SOURCES fuzz_recipients.cpp ../contacts/Recipients.cpp LIBS tv_contacts)
tellvane_fuzz_target(fuzz_blue_frame SOURCES fuzz_blue_frame.cpp ../bluetooth/common/BlueFrame.cpp LIBS Qt6::Core)
tellvane_fuzz_target(fuzz_adb_answer SOURCES fuzz_adb_answer.cpp LIBS tv_device)
