int client_main(int argc, char** argv); int main(int argc, char** argv) { return client_main(argc, argv); }
