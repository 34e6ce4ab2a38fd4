/*
 * Runs the session on a thread of its own, with a channel as the way in for requests.
 * start_network keeps the sending end for its caller and moves the receiving end, the
 * configuration and both sinks into a detached thread. There run_network_thread queues the session
 * coroutine, lends it two pools and blocks until it is done.
 */
#include "net/network_thread.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <thread>

#include "net/media_jobs.h"
#include "net/session_store.h"
#include "net/video_socket_ws.h"
#include "platform/app_data.h"

SessionConfig default_session_config() {
  SessionConfig config;
  config.base_url = default_server_url();
  config.app_data = app_data_folder();
  config.extra_ca_file = default_extra_ca_file();
  config.spawn_video_socket = make_video_socket_factory();
  return config;
}

void run_network_thread(SessionConfig config, UiEventSink sink, CommandReceiver requests, VoiceFrameSink voice) {
  // Destroyed in reverse order: the pools stop (jobs are aborted by then)
  // before the session's context goes.
  boost::asio::io_context session_context(1);
  boost::asio::thread_pool media_jobs(MEDIA_JOB_PERMITS);
  boost::asio::thread_pool workers(NETWORK_WORKER_THREADS);
  // This only queues the coroutine; its first step runs inside run() below. The executors are
  // handles, so both pools must outlive the session.
  boost::asio::co_spawn(session_context,
                        run_session(std::move(config), std::move(requests), std::move(sink), std::move(voice),
                                    media_jobs.get_executor(), workers.get_executor()),
                        boost::asio::detached);
  session_context.run();
  // Waits for jobs still in the pool, whose destructor would otherwise drop the queued ones.
  media_jobs.join();
}

CommandSender start_network(SessionConfig config, UiEventSink sink, VoiceFrameSink voice) {
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  // Without mutable the captures would be const and could not be moved on.
  std::thread([config = std::move(config), sink = std::move(sink), rx = std::move(rx),
               voice = std::move(voice)]() mutable {
    run_network_thread(std::move(config), std::move(sink), std::move(rx), std::move(voice));
  }).detach();
  return tx;
}
