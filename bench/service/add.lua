-- Durable adds into a category of their own (the query category stays at 20 rows).
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["x-user-token"] = os.getenv("BRIMBELL_BENCH_TOKEN")
wrk.body = '{"category":"3","on_state":1,"content":"{\\"type\\":\\"countDown\\",\\"name\\":\\"bench\\",\\"time\\":15,\\"repeat\\":true,\\"lastAlarmTimestamp\\":0}"}'

-- HTTP 200 with a refusal inside is a failure too.
local refused = 0
function response(status, headers, body)
  if status ~= 200 or not string.find(body, '"retcode":0}', 1, true) then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  io.write(string.format("FIGURE add rps=%.0f p50_ms=%.2f p99_ms=%.2f errors=%d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.errors.status + summary.errors.connect +
    summary.errors.read + summary.errors.write + summary.errors.timeout + refused))
end
