# The connection thread, the event stream, the recipient syntax, the outgoing queue and the
# automation methods. The thread tests drive tellvane-phone; the queue test runs tellvanectl.
tellvane_add_test(test_conn
  SOURCES connEventStreamTest.cpp connRecipientsTest.cpp connOutboxTest.cpp connThreadTest.cpp connPairingTest.cpp
  LIBS tv_sync Qt6::Network)
foreach(program tellvane-phone tellvanectl)
  if(TARGET ${program})
    add_dependencies(test_conn ${program})
  endif()
endforeach()

# The main controller's share: the new-message mark and the call asked for by an automation client.
tellvane_add_test(test_conn_shell SOURCES connShellTest.cpp LIBS tv_shell Qt6::Network)
if(TARGET tellvane-phone)
  add_dependencies(test_conn_shell tellvane-phone)
endif()
