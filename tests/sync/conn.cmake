# The connection thread, the event stream, the recipient syntax, the outgoing queue and the
# automation methods. The thread tests drive tellvane-phone; the queue test runs tellvanectl.
tellvane_add_test(test_conn
  SOURCES connEventStreamTest.cpp connRecipientsTest.cpp connOutboxTest.cpp connThreadTest.cpp
  LIBS tv_sync Qt6::Network)
foreach(program tellvane-phone tellvanectl)
  if(TARGET ${program})
    add_dependencies(test_conn ${program})
  endif()
endforeach()
